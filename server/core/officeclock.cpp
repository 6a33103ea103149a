// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/core/officeclock.h"

#include <ctime>
#include <QElapsedTimer>
#include <QFile>

// Builds two clocks as callables that keep what they read from the environment when they were
// built, so later changes to the variables have no effect on them.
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

std::function<BootTime()> bootClock() {
    QFile file(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    const QByteArray id = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
    // Unset or not a number gives 0. The qint64 factor keeps 3000000 seconds, which is 3000000000
    // ms, from overflowing an int.
    const qint64 aheadMs = qEnvironmentVariableIntValue("VORENTA_BOOT_CLOCK_AHEAD") * qint64(1000);
    return [id, aheadMs] {
        timespec now{};
        if (::clock_gettime(CLOCK_BOOTTIME, &now) != 0)
            return BootTime{};
        return BootTime{id, qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000 + aheadMs};
    };
}
