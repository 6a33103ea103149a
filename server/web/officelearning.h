// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/history/todayscalling.h"
#include "server/web/officeforecast.h"

// What today's calling has shown of the office, for the forecast of the waits: each
// counter's latest take and how long its clerk was seen busy since, the office's pace and
// how fast tickets came in lately.
//
// A service time is the time from a counter's take to its next while the clerk was busy
// all along: the ticket it took next had waited for it (or another customer for it had)
// since the earlier take, so the clerk took the moment the customer before was done. Every
// counter's such times make the office's pace, the latest of them first, breaks and long
// cases included: they are part of how long customers wait. Until today has shown a few,
// the starting service time (web.ini's `servicetime`) stands in, spread as service times
// are; with neither, there is no pace. A call goes out its usual time after its take, as
// today's latest calls show (2 s until they do).
struct OfficeLearning {
    static constexpr int officeServiceTimes = 30;
    static constexpr int fewestServiceTimes = 3;
    static constexpr int latestCallDelays = 16;
    static constexpr qint64 usualCallDelayMs = 2000;
    // The arrivals' pace: the tickets of the latest half hour, but over no less than ten
    // minutes at the day's start.
    static constexpr qint64 arrivalsOverMs = 30 * 60 * 1000;
    static constexpr qint64 shortestArrivalsMs = 10 * 60 * 1000;

    std::array<OfficeNow::Clerk, OfficeNow::counterCount> clerks{};
    std::array<double, OfficeNow::counterCount> arrivalsPerMinute{};
    OfficePace pace;

    static OfficeLearning from(const TodaysCalling &today, const CounterRouting &routing,
                               qint64 startingServiceMs, qint64 nowMs);
};
