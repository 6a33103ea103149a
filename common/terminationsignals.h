#pragma once

#include <functional>

class QObject;

// Runs `action` on the event loop when SIGTERM or SIGINT arrives, for as long as
// `context` lives, so that a program stops through its normal path.
void onTerminationSignals(QObject *context, std::function<void()> action);
