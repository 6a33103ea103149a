// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/history/clockreckoning.h"
#include "server/history/historyitem.h"

#include <optional>
#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

// The office day's events as the calling made them, kept apart from the history file so
// that a deleted, damaged, read-only or newer history file never makes a start print
// today's numbers again. It names the folder it belongs to and holds the day's events
// with their identities; what they mean is the day's replay of them. A start merges it
// with the history file event by event.
struct DayState {
    // The identity of the working folder whose day this is.
    QString folder;
    QDate day;
    // In the order of their identities.
    QList<HistoryItem> events;
    // The office's time at the latest event, by the boot it was reckoned in: a start in
    // the same boot reckons on from it (none: the wall clock is believed).
    std::optional<ClockReading> clock;
    // Events of earlier days, each with its own day, that the history file did not hold
    // when this day began (it could not be written then), and the days a run went on
    // past: kept until a start finds them in the file. In the order of their identities,
    // all before the day's own.
    QList<HistoryItem> unfiled;

    // Follows one event; an event of a later day starts that day afresh, the day before
    // kept among the unfiled ones in place of any older.
    void append(const HistoryItem &event);
    qint64 highestSeq() const;

    // One line per field and event, CR LF after each. The clock's line follows the end
    // line, where readers of states without it do not look, and the earlier days' events
    // follow it.
    QByteArray toText() const;
    // Empty when the text is not a day state of this format or is damaged.
    static std::optional<DayState> fromText(const QByteArray &text);
};
