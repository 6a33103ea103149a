// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <QByteArray>
#include <QDateTime>

// The local time the server prints on tickets and records in the history. Normally the
// system's clock. For tests of the day's boundaries, the environment variable
// VORENTA_CLOCK_START (an ISO date and time, e.g. 2026-03-04T23:59:50) makes the clock
// start at that moment when the server starts and run on at the normal rate.
std::function<QDateTime()> officeClock();

// The machine's boot and how long it has been up, suspends included: a clock no one sets,
// against which a wall clock set wrong shows. `id` is empty where the system does not
// tell the boot apart.
struct BootTime {
    QByteArray id;
    qint64 ms = 0;

    bool operator==(const BootTime &) const = default;
};
// The boot-time clock. For tests of a night passing while the machine stays up, the
// environment variable VORENTA_BOOT_CLOCK_AHEAD (seconds) puts it that far ahead.
std::function<BootTime()> bootClock();
