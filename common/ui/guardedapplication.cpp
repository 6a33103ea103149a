// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ui/guardedapplication.h"

#include <exception>

// Hands every event to Qt within a try block: a std::exception from a handler goes to
// handlerErrors, and the event counts as unhandled.
GuardedApplication::GuardedApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &failure) {
        handlerErrors.error(QString::fromLocal8Bit(failure.what()) + QLatin1Char('.'));
    }
    return false;
}
