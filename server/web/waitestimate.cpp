// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/web/waitestimate.h"

#include <cmath>

namespace {
// The spread of service times assumed with the starting service time, and the least
// spread any office shows (no two customers take quite the same time).
constexpr double startingSpread = 0.5;
constexpr double leastSpread = 0.1;

// The share of a standard normal distribution above `z`.
double above(double z) {
    return 0.5 * std::erfc(z / std::sqrt(2.0));
}

// The median of a sum of skewed times with the given mean and variance, read as
// log-normal like its parts.
double medianOfSum(double mean, double variance) {
    return mean > 0 ? mean / std::sqrt(1 + variance / (mean * mean)) : 0;
}

// The office's latest service times and the starting time in its place.
using OfficeSample =
    std::array<qint64, WaitEstimate::officeServiceTimes + WaitEstimate::startingWeight>;

// The median of the first `count` of `times`.
qint64 median(OfficeSample times, int count) {
    std::nth_element(times.begin(), times.begin() + count / 2, times.begin() + count);
    return times[size_t(count / 2)];
}
} // namespace

qint64 ServicePace::serviceMs() const {
    return known() ? qint64(std::exp(logMean + logSpread * logSpread / 2)) : 0;
}

std::optional<qint64> ServicePace::waitMs(int ahead, qint64 nowMs) const {
    if (!known())
        return std::nullopt;
    ahead = std::max(0, ahead);
    const double logVariance = logSpread * logSpread;
    const double service = std::exp(logMean + logVariance / 2);
    const double serviceVariance = (std::exp(logVariance) - 1) * service * service;
    const double sinceTake = double(std::max<qint64>(0, nowMs - lastTakeMs));
    const bool surelyBusy =
        lastTakeMs > 0 && (ahead > 0 || (dueSinceMs > 0 && dueSinceMs == lastTakeMs));
    // What is left of the customer at the counter: its mean and variance.
    double left = 0;
    double leftVariance = 0;
    if (lastTakeMs > 0 && !surelyBusy) {
        // Nobody ahead and the clerk perhaps free: half the services are over by the
        // median service time, so the median wait is what that has left.
        left = std::max(0.0, std::exp(logMean) - sinceTake);
    } else if (surelyBusy && sinceTake > 0) {
        // A service known to have lasted longer than the time since the take.
        const double z = (std::log(sinceTake) - logMean) / logSpread;
        const double longer = above(z);
        if (longer > 1e-12) {
            const double mean = service * above(z - logSpread) / longer;
            const double square =
                std::exp(2 * logMean + 2 * logVariance) * above(z - 2 * logSpread) / longer;
            left = mean - sinceTake;
            leftVariance = std::max(0.0, square - mean * mean);
        }
    } else if (surelyBusy) {
        left = service;
        leftVariance = serviceVariance;
    }
    // Overdue by more than a service time: as long again still to come, so the estimate
    // grows while nobody is called. Nothing more is known of such a stay.
    if (dueSinceMs > 0) {
        const double overdue = double(nowMs - dueSinceMs) - service;
        if (overdue > left) {
            left = overdue;
            leftVariance = 0;
        }
    }
    if (ahead == 0 && !surelyBusy)
        return std::llround(left);
    return std::llround(
        medianOfSum(left + ahead * service, leftVariance + ahead * serviceVariance));
}

std::optional<int> ServicePace::waitMinutes(int ahead, qint64 nowMs) const {
    const std::optional<qint64> wait = waitMs(ahead, nowMs);
    if (!wait)
        return std::nullopt;
    return int(std::lround(double(*wait) / 60000));
}

void WaitEstimate::follow(QDate date) {
    if (date == day)
        return;
    reset();
    day = date;
}

void WaitEstimate::take(int queue, const QDateTime &at, int waitingAfter) {
    if (queue < 0 || queue >= queueCount)
        return;
    follow(at.date());
    Queue &q = queues[size_t(queue)];
    const qint64 atMs = at.toMSecsSinceEpoch();
    if (q.taken && q.waitingAfterLast > 0 && atMs >= q.lastTakeMs) {
        q.own.add(atMs - q.lastTakeMs);
        office.add(atMs - q.lastTakeMs);
    }
    q.taken = true;
    q.lastTakeMs = atMs;
    q.waitingAfterLast = waitingAfter;
    q.dueSinceMs = waitingAfter > 0 ? atMs : 0;
}

void WaitEstimate::issued(int queue, const QDateTime &at) {
    if (queue < 0 || queue >= queueCount)
        return;
    follow(at.date());
    Queue &q = queues[size_t(queue)];
    if (q.dueSinceMs == 0)
        q.dueSinceMs = at.toMSecsSinceEpoch();
}

void WaitEstimate::reset() {
    day = {};
    queues.fill({});
    office = {};
}

ServicePace WaitEstimate::pace(int queue, QDate today) const {
    ServicePace pace;
    if (queue < 0 || queue >= queueCount)
        return pace;
    const bool followed = today == day;
    const Queue &q = queues[size_t(queue)];
    const int officeKept = followed ? office.kept() : 0;
    const int weight = startingServiceMs > 0 ? startingWeight : 0;
    if (weight == 0 && officeKept < fewestServiceTimes)
        return pace;
    if (followed) {
        pace.lastTakeMs = q.lastTakeMs;
        pace.dueSinceMs = q.dueSinceMs;
    }
    // Each time capped, as its logarithm.
    OfficeSample sample{};
    std::copy_n(office.times.begin(), officeKept, sample.begin());
    std::fill_n(sample.begin() + officeKept, weight, startingServiceMs);
    const int count = officeKept + weight;
    const double cap = double(median(sample, count) * outlierFactor);
    const auto logOf = [cap](qint64 ms) {
        return std::log(std::clamp(double(ms), 1.0, cap));
    };
    double sum = 0;
    for (int i = 0; i < count; ++i)
        sum += logOf(sample[size_t(i)]);
    const double officeMean = sum / count;
    double squares = weight * startingSpread * startingSpread;
    for (int i = 0; i < count; ++i)
        squares += std::pow(logOf(sample[size_t(i)]) - officeMean, 2);
    pace.logSpread = std::max(leastSpread, std::sqrt(squares / count));
    // The counter's own times move its typical time away from the office's.
    const int ownKept = followed ? q.own.kept() : 0;
    double own = ownWeight * officeMean;
    for (int i = 0; i < ownKept; ++i)
        own += logOf(q.own.times[size_t(i)]);
    pace.logMean = own / (ownKept + ownWeight);
    return pace;
}
