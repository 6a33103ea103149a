// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/history/historyitem.h"

#include <optional>
#include <QList>
#include <QSqlDatabase>

// What a start reads of the history file: the events as they are, with their
// identities. What they mean for the day is the replay's to say.
namespace historydayevents {

// How the file writes an event's local time.
inline constexpr const char *timeFormat = "yyyy-MM-dd HH:mm:ss.zzz";

// The name of an event's kind in the file, and back; empty for a run record.
QString kindName(HistoryItem::Kind kind);
std::optional<HistoryItem::Kind> kindNamed(const QString &name);

// The latest office day any event belongs to; invalid when there is none or it can't
// be read.
QDate latestDay(const QSqlDatabase &db);
// The highest place in the office's sequence any event of the file has (0: none).
qint64 highestSeq(const QSqlDatabase &db);
// The run that began the chain of the latest run (its office day), 0 when there is none.
qint64 latestChain(const QSqlDatabase &db);
// Whether the latest run ended in an orderly way.
bool endedOrderly(const QSqlDatabase &db);

// The events of office day `day`, in the order of their identities; false with `error`
// set when the file can't be read.
bool read(const QSqlDatabase &db, QDate day, QList<HistoryItem> &events, QString &error);

} // namespace historydayevents
