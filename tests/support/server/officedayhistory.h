// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QString>

// A ticket history of one office day with waits known to the second, written through
// the server's own history into history.sqlite in `folder`, with the demo's text tables
// beside it when `withTexts`. Its events and the figures they make:
//
//   2026-03-04  one ticket (the first day the history holds)
//   2026-03-05  first run, stopped in order at 11:30:
//     service 1: #1 issued 09:00:00, taken by counter 1, first sent 09:01:10 (70 s),
//                   sent again 09:01:30
//                #2 issued 09:10:00, taken by counter 1, not sent 09:12:05, first
//                   sent 09:12:15 (135 s)
//                #3 issued 09:20:00, taken by counter 1, never reached the displays
//                #4 issued 10:05:00, taken by counter 1, sent 10:09:20 (260 s)
//     service 2: #5 issued 09:30:00, called by number by counter 3, sent 09:50:10
//                   (1210 s), repeated and sent 09:51:05; never taken
//                #6 issued 09:40:00 (not printed), taken by counter 2, sent 09:45:10
//                   (310 s), deleted 09:45:30
//                #7 issued 11:00:00, taken by counter 2 at 11:02:00; the clock steps
//                   back, its call goes out at 10:59:00, which the history counts
//                   from the take (a wait of 120 s, never negative)
//     counter 3 calls #42, a number never issued, sent 11:10:05
//     counter 2 calls #5 by number, sent 11:20:05 (its first call stays counter 3's)
//   2026-03-05  second run from 12:00, still running:
//     service 1: #1 issued 12:00:10, still waiting
struct OfficeDayHistory {
    static inline const QDate firstDay{2026, 3, 4};
    static inline const QDate day{2026, 3, 5};
    // Returns an error text, empty when the history was written.
    static QString write(const QString &folder, bool withTexts);
};
