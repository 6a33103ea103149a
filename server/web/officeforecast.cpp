// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/web/officeforecast.h"

#include <algorithm>
#include <limits>

namespace {
// Being the largest value, it loses each search for the earliest time. Nothing may be added to it,
// as that would overflow.
constexpr qint64 never = std::numeric_limits<qint64>::max();
// A play that takes this many tickets without reaching the ticket gives up.
constexpr int mostTakes = 5000;

// The next of a queue's new tickets after `fromMs`, at `perMinute` a minute on average.
qint64 nextArrival(qint64 fromMs, double perMinute, std::mt19937 &random) {
    if (perMinute <= 0)
        return never;
    // The rate is turned into tickets per millisecond: 0.5 a minute gives gaps of 120000 ms on
    // average.
    return fromMs + qint64(std::exponential_distribution<double>(perMinute / 60000)(random));
}
} // namespace

// Only references are kept, so both objects must outlive the forecast and stay unchanged while it
// works.
OfficeForecast::OfficeForecast(const OfficeNow &office, const OfficePace &pace)
    : office(office), pace(pace) {}

std::vector<qint64> OfficeForecast::waits(quint8 queue, quint32 order, int runs,
                                          quint32 seed) const {
    std::vector<qint64> made;
    if (queue >= OfficeNow::counterCount || pace.service.empty())
        return made;
    // Without this check each play would run without a chance of reaching the ticket.
    bool served = false;
    for (quint8 counter = 0; counter < OfficeNow::counterCount; ++counter)
        served =
            served || (office.clerks[counter].present && office.routing.serves(counter, queue));
    if (!served)
        return made;
    const Start start = startFor(queue, order);
    // Seeded once for all the runs: the plays differ from each other, yet the same office, ticket
    // and seed give the same waits again.
    std::mt19937 random{seed};
    made.reserve(size_t(std::max(0, runs)));
    // A play that never reaches the ticket adds nothing, so there may be fewer waits than runs.
    for (int run = 0; run < runs; ++run)
        if (const std::optional<qint64> wait = play(queue, start, random))
            made.push_back(*wait);
    return made;
}

OfficeForecast::Start OfficeForecast::startFor(quint8 queue, quint32 order) const {
    Start start;
    bool waits = false;
    for (const OfficeNow::Waiting &ticket : office.waiting) {
        if (ticket.queue >= queueCount)
            continue;
        start.waiting[ticket.queue].push_back(ticket.head);
        start.lastOrder = std::max(start.lastOrder, ticket.head.order);
        waits = waits || (ticket.queue == queue && ticket.head.order == order);
    }
    // A ticket not found waiting gets the next place: if the latest is 41 it becomes 42, and
    // tickets arriving during a play go on from 43.
    start.order = waits ? order : ++start.lastOrder;
    if (!waits)
        start.waiting[queue].push_back({start.order, office.nowMs});
    // Only a priority service's new tickets can go before a waiting one.
    for (const QList<CounterRouting::Service> &services : office.routing.services)
        for (const CounterRouting::Service &service : services)
            if (service.priority && service.queue < queueCount)
                start.goesFirst[service.queue] = true;
    // A customer for a counter who has waited untaken since its latest take shows its
    // clerk still busy with the customer taken then; one who has waited for a counter
    // that took nobody today, busy since he came, with what nobody knows.
    for (quint8 counter = 0; counter < OfficeNow::counterCount; ++counter) {
        const OfficeNow::Clerk &clerk = office.clerks[counter];
        Busy &seen = start.busy[counter];
        seen.sinceMs = clerk.lastTakeMs;
        qint64 through = clerk.busyThroughMs;
        for (const OfficeNow::Waiting &ticket : office.waiting) {
            // With now at 100000, a latest take at 40000 and a ticket issued at 70000, the ticket
            // has waited 30000 ms at this counter. Its clerk was thus busy through 98500, which
            // makes sinceMs 40000 and forMs 58500. Had the counter taken nobody, sinceMs would be
            // 70000 and forMs 28500.
            const qint64 waitedFrom = std::max(ticket.head.issuedMs, clerk.lastTakeMs);
            if (!office.routing.serves(counter, ticket.queue) ||
                office.nowMs - waitedFrom < takenWithinMs)
                continue;
            through = std::max(through, office.nowMs - takenWithinMs);
            if (clerk.lastTakeMs <= 0)
                seen.sinceMs = seen.sinceMs > 0 ? std::min(seen.sinceMs, waitedFrom) : waitedFrom;
        }
        // A clerk with sinceMs still 0 counts as free. The result is held at 0 or more because
        // busyThroughMs may lie before the take.
        if (seen.sinceMs > 0)
            seen.forMs = std::max<qint64>(0, through - seen.sinceMs);
    }
    return start;
}

std::optional<qint64> OfficeForecast::medianWaitMs(quint8 queue, quint32 order, int runs,
                                                   quint32 seed) const {
    std::vector<qint64> all = waits(queue, order, runs, seed);
    if (all.empty())
        return std::nullopt;
    // With an even number of waits this is the upper of the two middle ones: 10, 20, 30 and 40
    // give 30. nth_element puts just that place right, without a full sort.
    const auto middle = all.begin() + qsizetype(all.size() / 2);
    std::nth_element(all.begin(), middle, all.end());
    return *middle;
}

std::optional<qint64> OfficeForecast::play(quint8 queue, const Start &start,
                                           std::mt19937 &random) const {
    constexpr int queues = queueCount;
    const qint64 now = office.nowMs;
    // A copy for each play, since arrivals are appended to it; `start` must stay as it is for the
    // next run. Taken tickets are not erased, `read` just moves past them.
    std::array<std::vector<CounterRouting::Head>, queues> waiting = start.waiting;
    std::array<size_t, queues> read{};
    quint32 lastOrder = start.lastOrder;
    std::array<qint64, queues> arrival{};
    for (int q = 0; q < queues; ++q)
        arrival[size_t(q)] = start.goesFirst[size_t(q)]
                                 ? nextArrival(now, office.arrivalsPerMinute[size_t(q)], random)
                                 : never;

    // When each counter next looks for a customer. The loop below moves from one such moment to
    // the next instead of stepping through time.
    std::array<qint64, queues> freeAt{};
    for (size_t counter = 0; counter < freeAt.size(); ++counter) {
        const OfficeNow::Clerk &clerk = office.clerks[counter];
        if (!clerk.present) {
            freeAt[counter] = never;
        } else if (start.busy[counter].sinceMs <= 0) {
            freeAt[counter] = now;
        } else {
            // A service already seen to last forMs is drawn from the longer ones, as a shorter one
            // would contradict what was seen.
            const qint64 seenBusy = start.busy[counter].forMs;
            const qint64 service = seenBusy > 0 ? pace.service.drawLonger(seenBusy, random)
                                                : pace.service.draw(random);
            // A drawn end that has already passed means the clerk is free now: a start at 40000
            // plus 50000 gives 90000, which becomes 100000 if that is now.
            freeAt[counter] = std::max(now, start.busy[counter].sinceMs + service);
        }
    }

    // Rounds in which a counter finds nothing count towards the limit too.
    for (int take = 0; take < mostTakes; ++take) {
        // Of counters free at the same moment the lowest one goes first.
        const auto first = std::min_element(freeAt.begin(), freeAt.end());
        const qint64 at = *first;
        if (at == never)
            return std::nullopt;
        const auto counter = quint8(first - freeAt.begin());
        // Tickets that came up to this moment join their queues before the counter chooses.
        // Afterwards each arrival left lies later than `at`, so a counter put to sleep below wakes
        // at a later time and the play moves on.
        for (size_t q = 0; q < arrival.size(); ++q)
            for (; arrival[q] <= at;
                 arrival[q] = nextArrival(arrival[q], office.arrivalsPerMinute[q], random))
                waiting[q].push_back({++lastOrder, arrival[q]});
        std::array<CounterRouting::Head, queues> heads{};
        for (size_t q = 0; q < heads.size(); ++q)
            if (read[q] < waiting[q].size())
                heads[q] = waiting[q][read[q]];
        const quint8 from = office.routing.nextQueue(counter, heads, at);
        if (from == CounterRouting::noQueue) {
            // Nothing for this counter until a new ticket of one of its services.
            qint64 wakes = never;
            for (const CounterRouting::Service &service : office.routing.services[counter])
                if (service.queue < queues)
                    wakes = std::min(wakes, arrival[service.queue]);
            *first = wakes;
            continue;
        }
        // The wait ends at the call, not at the take: a take 30000 ms from now with a call delay
        // of 2000 gives 32000. Any other ticket keeps this counter busy for a drawn service time.
        const CounterRouting::Head taken = waiting[from][read[from]++];
        if (from == queue && taken.order == start.order)
            return at + pace.callDelay.draw(random) - now;
        *first = at + pace.service.draw(random);
    }
    return std::nullopt;
}
