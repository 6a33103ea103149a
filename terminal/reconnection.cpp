// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/reconnection.h"

#include <algorithm>

// A single-shot timer does the waiting, while delayMs already holds the wait that the following
// schedule() will use.
Reconnection::Reconnection(QObject *parent) : QObject(parent) {
    retryTimer.setSingleShot(true);
    connect(&retryTimer, &QTimer::timeout, this, &Reconnection::attemptDue);
}

void Reconnection::schedule() {
    if (retryTimer.isActive())
        return;
    retryTimer.start(delayMs);
    // After a 16000 ms wait, 32000 is cut to 30000.
    delayMs = std::min(delayMs * 2, longestDelayMs);
}

void Reconnection::connected() {
    retryTimer.stop();
    delayMs = firstDelayMs;
}

void Reconnection::stop() {
    retryTimer.stop();
}
