// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/core/officeclock.h"

#include <QElapsedTimer>

// Returns a callable clock; an unset or unreadable start time selects the system's. Otherwise the
// lambda holds copies of the start and the running timer, so it outlives this call.
std::function<QDateTime()> officeClock() {
    const QDateTime start =
        QDateTime::fromString(qEnvironmentVariable("VORENTA_CLOCK_START"), Qt::ISODate);
    if (!start.isValid())
        return &QDateTime::currentDateTime;
    QElapsedTimer running;
    running.start();
    return [start, running] {
        return start.addMSecs(running.elapsed());
    };
}
