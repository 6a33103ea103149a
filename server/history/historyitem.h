// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/history/eventid.h"

#include <QDateTime>
#include <QtGlobal>

// One record on its way from the calling to the history file: an event of the office
// day (a ticket's life, or the operator starting a new day), or a run's start or
// orderly end. Every event carries its own identity and the identity of the ticket it
// concerns (the ticket's issued event), so that every copy of it links the same way.
struct HistoryItem {
    enum class Kind : quint8 {
        RunStarted,
        RunEnded,
        Issued,
        Taken,
        Called,
        Repeated,
        Announced,
        Deleted,
        NewDay,
        // A clerk sent the customer on to another service ("NT"): `counter` is who sent
        // him, `queue` the service whose head he waits at now.
        Transferred
    };
    static constexpr qint16 none = -1;

    Kind kind = Kind::Issued;
    // Run records only: the run's provisional id (below zero), which the writer turns
    // into its row; a run start's `link` is the run that began its chain.
    qint64 id = 0;
    qint64 run = 0;
    qint64 link = 0;
    // Events only.
    EventId uid;
    // The ticket's issued event (its own identity for an issued event); null when none is
    // known.
    EventId issue;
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

    bool isEvent() const { return kind != Kind::RunStarted && kind != Kind::RunEnded; }
    QDate officeDay() const { return day.isValid() ? day : at.date(); }
};
