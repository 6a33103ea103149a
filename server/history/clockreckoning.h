// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/core/officeclock.h"

#include <optional>

// The time the office goes by at an event: the wall clock, unless the boot-time clock
// shows that it was set ahead. The boot-time clock runs on through a suspend and no
// one sets it, so within one boot it tells how much real time passed between two events
// whatever was done to the wall clock meanwhile.
struct ClockReading {
    BootTime boot;
    // Milliseconds since the epoch that the office believes.
    qint64 ms = 0;

    bool operator==(const ClockReading &) const = default;
};

// How far the wall clock may run ahead of the boot-time clock's reckoning and still be
// believed: time-keeping sets a clock kept in local time right by up to the zone's
// offset after a boot, while a clock set a day ahead by hand is far beyond it.
constexpr qint64 clockSlackMs = 2 * 60 * 60 * 1000;

// The reading at an event that follows `last` (none: the first one known). Within the
// same boot the wall clock is believed when it is at most clockSlackMs ahead of `last`
// plus the real time the boot-time clock saw pass; further ahead it was set wrong, and
// the office goes by `last` plus that real time. A clock set back is believed (the
// office day never goes back all the same). Across a reboot, or with no boot identity,
// only the wall clock is there to believe.
ClockReading reckonTime(const std::optional<ClockReading> &last, qint64 wallMs,
                        const BootTime &now);
