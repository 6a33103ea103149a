// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/web/waitestimate.h"

#include <algorithm>
#include <cmath>
#include <numeric>

// Learns how long each counter takes per customer and turns that into a wait. Takes feed a small
// ring of service times per queue; pace() copies the ring out with outliers capped, and the
// resulting value computes waits without touching the estimator again. An estimator holds one day
// at a time: a take on another date wipes it, and asking for another date gives an unknown pace.
// Times are in milliseconds until waitMinutes rounds them.
qint64 ServicePace::serviceMs() const {
    return count > 0 ? std::accumulate(times.begin(), times.begin() + count, qint64(0)) / count : 0;
}

std::optional<qint64> ServicePace::waitMs(int ahead, qint64 nowMs) const {
    if (!known())
        return std::nullopt;
    // A clock set back would make this negative and lengthen what is left, so it is held at 0.
    const qint64 serving = std::max<qint64>(0, nowMs - lastTakeMs);
    qint64 left = 0;
    int longer = 0;
    for (int i = 0; i < count; ++i)
        if (times[size_t(i)] > serving) {
            left += times[size_t(i)] - serving;
            ++longer;
        }
    // Take times of 2, 4 and 6 minutes with 3 minutes served: 1 and 3 are left, 4 together. With
    // two ahead that is 4 / 2 plus 2 * 4, so 10 minutes; with none ahead it is 4 / 3. Once the
    // current service outlasts every recorded time, nothing is left and the division is skipped.
    const int over = ahead > 0 ? longer : count;
    const qint64 leftOfCurrent = over > 0 ? left / over : 0;
    return leftOfCurrent + qint64(std::max(0, ahead)) * serviceMs();
}

std::optional<int> ServicePace::waitMinutes(int ahead, qint64 nowMs) const {
    const std::optional<qint64> wait = waitMs(ahead, nowMs);
    if (!wait)
        return std::nullopt;
    return std::max(1, int(std::lround(double(*wait) / 60000)));
}

void WaitEstimate::take(int queue, const QDateTime &at, int waitingAfter) {
    if (queue < 0 || queue >= queueCount)
        return;
    // The first take of all also lands here, since the initial null date differs from a valid one.
    if (at.date() != day) {
        reset();
        day = at.date();
    }
    Queue &q = queues[queue];
    const qint64 atMs = at.toMSecsSinceEpoch();
    if (q.taken && q.waitingAfterLast > 0 && atMs >= q.lastTakeMs) {
        // The ring wraps: the eleventh time overwrites the first. The order inside is lost, which
        // mean and median do not mind.
        q.recent[q.serviceTimes % recentServiceTimes] = atMs - q.lastTakeMs;
        ++q.serviceTimes;
    }
    q.taken = true;
    q.lastTakeMs = atMs;
    q.waitingAfterLast = waitingAfter;
}

void WaitEstimate::reset() {
    day = {};
    queues.fill({});
}

ServicePace WaitEstimate::pace(int queue, QDate today) const {
    ServicePace pace;
    if (queue < 0 || queue >= queueCount || today != day)
        return pace;
    const Queue &q = queues[queue];
    pace.lastTakeMs = q.lastTakeMs;
    if (q.serviceTimes < fewestServiceTimes)
        return pace;
    pace.count = std::min(q.serviceTimes, recentServiceTimes);
    pace.times = q.recent;
    const auto end = pace.times.begin() + pace.count;
    // nth_element reorders what it works on, so it gets a copy. Times of 4, 5 and 30 minutes have
    // the median 5 and the cap 15, so 30 counts as 15. With an even count the upper of the two
    // middle values is taken.
    std::array<qint64, recentServiceTimes> sorted = pace.times;
    std::nth_element(sorted.begin(), sorted.begin() + pace.count / 2, sorted.begin() + pace.count);
    const qint64 cap = sorted[size_t(pace.count / 2)] * outlierFactor;
    std::transform(pace.times.begin(), end, pace.times.begin(),
                   [cap](qint64 time) { return std::min(time, cap); });
    return pace;
}
