// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/web/waitestimate.h"

#include <cmath>
#include <numeric>

qint64 ServicePace::serviceMs() const {
    return count > 0 ? std::accumulate(times.begin(), times.begin() + count, qint64(0)) / count : 0;
}

std::optional<qint64> ServicePace::waitMs(int ahead, qint64 nowMs) const {
    if (!known())
        return std::nullopt;
    qint64 leftOfCurrent = 0;
    if (lastTakeMs > 0) {
        const qint64 serving = std::max<qint64>(0, nowMs - lastTakeMs);
        qint64 left = 0;
        int longer = 0;
        for (int i = 0; i < count; ++i)
            if (times[size_t(i)] > serving) {
                left += times[size_t(i)] - serving;
                ++longer;
            }
        const bool surelyBusy = ahead > 0 || (dueSinceMs > 0 && dueSinceMs == lastTakeMs);
        const int over = surelyBusy ? longer : count;
        leftOfCurrent = over > 0 ? left / over : 0;
    }
    // Overdue by more than a service time: as long again still to come, so the estimate
    // grows while nobody is called.
    const qint64 service = serviceMs();
    if (dueSinceMs > 0)
        leftOfCurrent = std::max(leftOfCurrent, nowMs - dueSinceMs - service);
    return leftOfCurrent + qint64(std::max(0, ahead)) * service;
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
    Queue &q = queues[queue];
    const qint64 atMs = at.toMSecsSinceEpoch();
    if (q.taken && q.waitingAfterLast > 0 && atMs >= q.lastTakeMs) {
        q.recent[q.serviceTimes % recentServiceTimes] = atMs - q.lastTakeMs;
        ++q.serviceTimes;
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
    Queue &q = queues[queue];
    if (q.dueSinceMs == 0)
        q.dueSinceMs = at.toMSecsSinceEpoch();
}

void WaitEstimate::reset() {
    day = {};
    queues.fill({});
}

ServicePace WaitEstimate::pace(int queue, QDate today) const {
    ServicePace pace;
    if (queue < 0 || queue >= queueCount)
        return pace;
    const bool followed = today == day;
    const Queue &q = queues[queue];
    const int serviceTimes = followed ? q.serviceTimes : 0;
    if (followed) {
        pace.lastTakeMs = q.lastTakeMs;
        pace.dueSinceMs = q.dueSinceMs;
        pace.times = q.recent;
    }
    pace.count = std::min(serviceTimes, recentServiceTimes);
    if (serviceTimes < fewestServiceTimes) {
        if (startingServiceMs == 0) {
            pace.count = 0;
            return pace;
        }
        std::fill(pace.times.begin() + serviceTimes, pace.times.begin() + fewestServiceTimes,
                  startingServiceMs);
        pace.count = fewestServiceTimes;
    }
    const auto end = pace.times.begin() + pace.count;
    std::array<qint64, recentServiceTimes> sorted = pace.times;
    std::nth_element(sorted.begin(), sorted.begin() + pace.count / 2, sorted.begin() + pace.count);
    const qint64 cap = sorted[size_t(pace.count / 2)] * outlierFactor;
    std::transform(pace.times.begin(), end, pace.times.begin(),
                   [cap](qint64 time) { return std::min(time, cap); });
    return pace;
}
