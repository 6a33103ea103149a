// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/core/retrybackoff.h"

#include <algorithm>
#include <QElapsedTimer>

namespace {
// Folds a run of failed tries into one reported failure: failed() opens it and hands out the
// growing wait, succeeded() resets only that wait, and ended() closes the report after the quiet
// time.
qint64 steadyMs() {
    static const QElapsedTimer started = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return started.elapsed();
}
} // namespace

RetryBackoff::RetryBackoff(int firstMs, int longestMs, int quietMs, Clock clock)
    : firstMs(firstMs), longestMs(std::max(firstMs, longestMs)), quietMs(quietMs),
      clock(clock ? std::move(clock) : Clock(steadyMs)), nextWaitMs(firstMs) {}

RetryBackoff::Failure RetryBackoff::failed() {
    const qint64 now = clock();
    Failure failure;
    failure.waitMs = nextWaitMs;
    // With firstMs 1000 and longestMs 5000 the waits run 1000, 2000, 4000, 5000, 5000.
    nextWaitMs = std::min(nextWaitMs * 2, longestMs);
    isFailing = true;
    lastFailureAt = now;
    if (!isReported) {
        isReported = true;
        startedAt = now;
        failure.starts = true;
    }
    return failure;
}

void RetryBackoff::succeeded() {
    isFailing = false;
    nextWaitMs = firstMs;
}

bool RetryBackoff::ended(bool caughtUp) {
    // Quiet time counts from the last failure, not from the success after it.
    if (!isReported || isFailing || !caughtUp || clock() - lastFailureAt < quietMs)
        return false;
    isReported = false;
    return true;
}

qint64 RetryBackoff::lastedMs() const {
    return clock() - startedAt;
}
