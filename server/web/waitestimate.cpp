#include "server/web/waitestimate.h"

#include <algorithm>
#include <cmath>
#include <numeric>

std::optional<qint64> ServicePace::waitMs(int ahead, qint64 nowMs) const {
    if (!known())
        return std::nullopt;
    const qint64 leftOfCurrent = std::max<qint64>(0, lastTakeMs + serviceMs - nowMs);
    return leftOfCurrent + qint64(std::max(0, ahead)) * serviceMs;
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
    if (at.date() != day) {
        reset();
        day = at.date();
    }
    Queue &q = queues[queue];
    const qint64 atMs = at.toMSecsSinceEpoch();
    if (q.taken && q.waitingAfterLast > 0 && atMs >= q.lastTakeMs) {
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
    if (queue < 0 || queue >= queueCount || today != day)
        return {};
    const Queue &q = queues[queue];
    if (q.serviceTimes < fewestServiceTimes)
        return {q.lastTakeMs, 0};
    const int count = std::min(q.serviceTimes, recentServiceTimes);
    std::array<qint64, recentServiceTimes> times = q.recent;
    const auto end = times.begin() + count;
    std::nth_element(times.begin(), times.begin() + count / 2, end);
    const qint64 cap = times[count / 2] * outlierFactor;
    const qint64 sum =
        std::accumulate(times.begin(), end, qint64(0),
                        [cap](qint64 total, qint64 time) { return total + std::min(time, cap); });
    return {q.lastTakeMs, std::max<qint64>(1, sum / count)};
}
