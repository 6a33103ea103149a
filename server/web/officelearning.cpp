// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/web/officelearning.h"

#include <algorithm>

namespace {
// The starting service time spread as log-normal service times of spread 0.5 are: at a
// sixth, a half and five sixths of them.
constexpr std::array<double, 3> startingSpread{0.62, 1.0, 1.62};
} // namespace

// Goes through the day's takes from the oldest on, with learnt.clerks holding what is known of
// each counter up to the take at hand. Takes and issues must therefore come in time order.
OfficeLearning OfficeLearning::from(const TodaysCalling &today, const CounterRouting &routing,
                                    qint64 startingServiceMs, qint64 nowMs) {
    OfficeLearning learnt;
    std::vector<qint64> serviceTimes;
    for (const TodaysCalling::Take &take : today.takes) {
        if (take.counter >= OfficeNow::counterCount)
            continue;
        // The ticket waited for every counter serving its queue: those that did not take
        // it that long were busy.
        for (quint8 counter = 0; counter < OfficeNow::counterCount; ++counter) {
            OfficeNow::Clerk &other = learnt.clerks[counter];
            if (counter == take.counter || other.lastTakeMs <= 0 ||
                !routing.serves(counter, take.queue))
                continue;
            // A ticket issued at 10000 and taken elsewhere at 50000, while this counter's latest
            // take was at 20000, waited 30000 ms for it: its clerk was busy through 48500.
            if (take.ms - std::max(take.issuedMs, other.lastTakeMs) >=
                OfficeForecast::takenWithinMs)
                other.busyThroughMs =
                    std::max(other.busyThroughMs, take.ms - OfficeForecast::takenWithinMs);
        }
        OfficeNow::Clerk &clerk = learnt.clerks[take.counter];
        // The time between two takes counts as a service only if the clerk was busy to the end of
        // it; otherwise idle time would make services look longer. A counter's first take has
        // nothing to measure from.
        if (clerk.lastTakeMs > 0 && take.ms > clerk.lastTakeMs) {
            const bool waitedForIt = take.ms - std::max(take.issuedMs, clerk.lastTakeMs) >=
                                     OfficeForecast::takenWithinMs;
            // Takes at 20000 and 80000 with a ticket issued at 79500 show no wait of their own,
            // but a busyThroughMs of 78000 reaches the 77000 needed, so 60000 is kept.
            const bool busyTillThen =
                clerk.busyThroughMs >= take.ms - 2 * OfficeForecast::takenWithinMs;
            if (waitedForIt || busyTillThen)
                serviceTimes.push_back(take.ms - clerk.lastTakeMs);
        }
        // Only now, after the old values were used. What was known of the previous customer
        // doesn't hold for this one.
        clerk.lastTakeMs = take.ms;
        clerk.busyThroughMs = 0;
    }

    // Only the latest ones are kept, so the pace follows the day.
    const auto kept = std::min<qsizetype>(qsizetype(serviceTimes.size()), officeServiceTimes);
    std::vector<qint64> sample(serviceTimes.end() - kept, serviceTimes.end());
    // A starting time of 300000 adds 186000, 300000 and 486000, which weigh less as measured times
    // gather. Without one, too few measured times leave the sample empty, and the forecast then
    // gives no waits.
    if (startingServiceMs > 0)
        for (const double share : startingSpread)
            sample.push_back(qint64(double(startingServiceMs) * share));
    else if (kept < fewestServiceTimes)
        sample.clear();
    learnt.pace.service = DurationSample(std::move(sample));

    // Each take's first call to its counter among the latest calls that went out.
    std::vector<qint64> delays;
    // From the latest take back; a take without a matching call is passed over and doesn't use up
    // a place.
    for (auto take = today.takes.crbegin();
         take != today.takes.crend() && int(delays.size()) < latestCallDelays; ++take)
        for (const TodaysCalling::Announcement &call : today.announcements)
            if (call.ticket == take->ticket && call.counter == take->counter && !call.repeat &&
                call.ms >= take->ms) {
                delays.push_back(call.ms - take->ms);
                break;
            }
    if (delays.empty())
        delays.push_back(usualCallDelayMs);
    learnt.pace.callDelay = DurationSample(std::move(delays));

    if (!today.issues.isEmpty()) {
        const qint64 from = nowMs - arrivalsOverMs;
        // Early in the day the count is divided by the time since the first ticket, but by no less
        // than shortestArrivalsMs, so that the first few tickets don't look like a rush.
        const qint64 over =
            std::clamp(nowMs - today.issues.first().ms, shortestArrivalsMs, arrivalsOverMs);
        std::array<int, OfficeNow::counterCount> counts{};
        for (auto issue = today.issues.crbegin();
             issue != today.issues.crend() && issue->ms >= from; ++issue)
            if (issue->queue < counts.size())
                ++counts[issue->queue];
        // Six tickets over 600000 ms make 0.6 a minute.
        for (size_t queue = 0; queue < counts.size(); ++queue)
            learnt.arrivalsPerMinute[queue] = counts[queue] * 60000.0 / double(over);
    }
    return learnt;
}
