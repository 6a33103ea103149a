// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <QDateTime>

// The local time the server prints on tickets and records in the history. Normally the
// system's clock. For tests of the day's boundaries, the environment variable
// VORENTA_CLOCK_START (an ISO date and time, e.g. 2026-03-04T23:59:50) makes the clock
// start at that moment when the server starts and run on at the normal rate.
std::function<QDateTime()> officeClock();
