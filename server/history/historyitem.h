// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QtGlobal>

// One record on its way from the calling to the history file: an event of a ticket's
// life, or a run's start or orderly end. Ids below zero are provisional: the calling
// gives them out at once, and the writer turns them into the rows' ids when it writes
// them. Ids above zero are rows already in the file (a restored ticket's issue).
struct HistoryItem {
    enum class Kind : quint8 {
        RunStarted,
        RunEnded,
        Issued,
        Taken,
        Called,
        Repeated,
        Announced,
        Deleted
    };
    static constexpr qint16 none = -1;

    Kind kind = Kind::Issued;
    // The event's own id (issued events only) or the run's id (run records).
    qint64 id = 0;
    qint64 run = 0;
    // Run start: the run that began the office day. Events: the ticket's issued event,
    // 0 when none is known.
    qint64 link = 0;
    // Local time as printed on the ticket, and the milliseconds the waits count with
    // (never going back within a run).
    QDateTime at;
    qint64 ms = 0;
    // The office day the event belongs to: its own date, or a later day already seen
    // when the clock went back (invalid: the date of `at`).
    QDate day;
    quint16 ticket = 0;
    qint16 queue = none;
    qint16 counter = none;
    qint16 ahead = none;
    qint16 sent = none;
    qint16 remaining = none;
};
