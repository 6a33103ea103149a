// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <QtGlobal>

// How a thread beside the calling (the history writer, the shipping to the city) meets a
// store that fails: it tries again, sooner at first, then at most `longestMs` apart, and
// says the failure once when it starts and once when it is over, however many tries lie
// between. A success that comes while something still waits, or sooner than `quietMs`
// after the last failure, does not end it: a store that lets a write through now and then
// is one failure, not many.
//
// Not thread-safe: it belongs to the one thread that tries.
class RetryBackoff {
public:
    // Milliseconds of a steady clock; tests pass their own.
    using Clock = std::function<qint64()>;

    RetryBackoff(int firstMs, int longestMs, int quietMs = 0, Clock clock = {});

    struct Failure {
        // Whether this failure starts one to be said.
        bool starts = false;
        // How long to wait before the next try: not cut short by new work, or a store
        // that refuses would be asked again at every event.
        int waitMs = 0;
    };
    // A try failed.
    Failure failed();
    // A try succeeded: the next failure waits the shortest time again.
    void succeeded();
    // Whether a failure that was said is over now: true once, when nothing waits
    // (`caughtUp`) and the store has not failed for `quietMs`.
    bool ended(bool caughtUp);

    // From a failure until the next success.
    bool failing() const { return isFailing; }
    // Whether a failure was said and is not over.
    bool reported() const { return isReported; }
    // How long the failure that was said has lasted, in milliseconds.
    qint64 lastedMs() const;

private:
    const int firstMs;
    const int longestMs;
    const int quietMs;
    const Clock clock;
    int nextWaitMs;
    bool isFailing = false;
    bool isReported = false;
    qint64 startedAt = 0;
    qint64 lastFailureAt = 0;
};
