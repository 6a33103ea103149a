// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/history/clockreckoning.h"

// Projects the last reading forward by the boot-time clock's elapsed time, and lets that replace a
// wall clock too far ahead.
ClockReading reckonTime(const std::optional<ClockReading> &last, qint64 wallMs,
                        const BootTime &now) {
    if (!last || now.id.isEmpty() || last->boot.id != now.id || now.ms < last->boot.ms)
        return {now, wallMs};
    const qint64 reckoned = last->ms + (now.ms - last->boot.ms);
    return {now, wallMs - reckoned > clockSlackMs ? reckoned : wallMs};
}
