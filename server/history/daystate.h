// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/history/historyitem.h"
#include "server/history/restoredqueues.h"

#include <optional>
#include <QByteArray>
#include <QDate>

// The office day's numbering and queues as the events left them: the day, the next
// ticket number, the waiting tickets, the pending calls, the scheduler's position and
// the latest event's milliseconds. It follows every event on the calling's thread, and
// is saved apart from the history file, so that a deleted, damaged, read-only or newer
// history file never makes a start print today's numbers again.
struct DayState {
    QDate day;
    // Only the waiting tickets, the calls (without their issues), the numbering, the
    // scheduler's position and the latest milliseconds are kept.
    RestoredQueues queues;

    // Follows one event; an event of a later day starts that day empty.
    void apply(const HistoryItem &item);
    // An empty day: ticket 1 next.
    void startDay(QDate newDay);

    // The queues to start with, from this state, with what the history file still knows
    // of them (the rows of their issued events, the day's takes and calls).
    RestoredQueues restoredWith(const std::optional<RestoredQueues> &file) const;

    // One line per field, CR LF after each.
    QByteArray toText() const;
    // Empty when the text is not a day state of this format or is damaged.
    static std::optional<DayState> fromText(const QByteArray &text);
};
