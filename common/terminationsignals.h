// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

class QObject;

// Catches SIGTERM and SIGINT from now on; a signal that arrives before anything runs on
// an event loop waits until it does. Call it first thing in main, so that a signal during
// start-up does not end the program before its normal stop. Calling it again does nothing.
void catchTerminationSignals();

// Runs `action` on the event loop when SIGTERM or SIGINT arrives, for as long as
// `context` lives, so that a program stops through its normal path.
void onTerminationSignals(QObject *context, std::function<void()> action);
