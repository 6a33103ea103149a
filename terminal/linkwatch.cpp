// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/linkwatch.h"

// Counts one connection's status requests and replies: the fourth request in a row without a reply
// emits fellSilent() once, and a reply ends the silence without a signal.
void LinkWatch::opened() {
    open = true;
    silent = false;
    unanswered = 0;
    sent = 0;
    received = 0;
}

void LinkWatch::closed() {
    open = false;
    silent = false;
}

void LinkWatch::requestSent() {
    if (!open)
        return;
    ++sent;
    if (++unanswered >= silentAfterRequests && !silent) {
        silent = true;
        emit fellSilent();
    }
}

void LinkWatch::replyReceived() {
    ++received;
    unanswered = 0;
    silent = false;
}
