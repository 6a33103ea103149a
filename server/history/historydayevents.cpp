// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/history/historydayevents.h"

#include "server/history/historydatabase.h"

#include <algorithm>
#include <array>
#include <QSqlError>
#include <QSqlQuery>
#include <utility>

namespace historydayevents {
namespace {
// Turns stored event rows back into HistoryItem records and answers single questions about the
// file, such as its latest day or highest sequence number. The functions work on a connection the
// caller supplies and keep no state between calls. To read a day, each event is joined to its
// issued event, its columns are mapped by position, and the list is sorted by identity at the end.
// This table serves both directions of the kind mapping, so a stored name without an entry here is
// skipped on reading.
const std::array<std::pair<HistoryItem::Kind, const char *>, 8> kinds{{
    {HistoryItem::Kind::Issued, "issued"},
    {HistoryItem::Kind::Taken, "taken"},
    {HistoryItem::Kind::Called, "called"},
    {HistoryItem::Kind::Repeated, "repeated"},
    {HistoryItem::Kind::Announced, "announced"},
    {HistoryItem::Kind::Deleted, "deleted"},
    {HistoryItem::Kind::NewDay, "newday"},
    {HistoryItem::Kind::Transferred, "transferred"},
}};

// NULL becomes none (-1), which keeps a stored 0 distinct from a missing value.
qint16 small(const QVariant &value) {
    return value.isNull() ? HistoryItem::none : qint16(value.toInt());
}

// A NULL seq, as from a LEFT JOIN that found no issued event, gives the default EventId rather
// than one numbered 0.
EventId identity(const QVariant &origin, const QVariant &seq) {
    if (seq.isNull())
        return {};
    return {QUuid(origin.toString()), seq.toLongLong()};
}

// A failed query, an empty result and a NULL all give 0, so the callers can't tell them apart.
qint64 firstNumber(const QSqlDatabase &db, const QString &statement) {
    QSqlQuery query(db);
    return query.exec(statement) && query.next() ? query.value(0).toLongLong() : 0;
}
} // namespace

QString kindName(HistoryItem::Kind kind) {
    for (const auto &[known, name] : kinds)
        if (known == kind)
            return QString::fromLatin1(name);
    return {};
}

std::optional<HistoryItem::Kind> kindNamed(const QString &name) {
    for (const auto &[kind, known] : kinds)
        if (name == QLatin1String(known))
            return kind;
    return std::nullopt;
}

QDate latestDay(const QSqlDatabase &db) {
    QSqlQuery query(db);
    // ISO dates sort as text in calendar order, so max() finds the latest day. On an empty table
    // it still returns one row holding NULL, which parses to an invalid date.
    if (!query.exec(QStringLiteral("SELECT max(day) FROM events")) || !query.next())
        return {};
    return QDate::fromString(query.value(0).toString(), Qt::ISODate);
}

qint64 highestSeq(const QSqlDatabase &db) {
    const int format = historydatabase::formatOf(db);
    // For format 1 the number is worked out from the row id: a highest id of 40 gives 80.
    return firstNumber(db, format == 1
                               ? QStringLiteral("SELECT 2 * coalesce(max(id), 0) FROM events")
                               : QStringLiteral("SELECT coalesce(max(seq), 0) FROM events"));
}

qint64 latestChain(const QSqlDatabase &db) {
    return firstNumber(db, QStringLiteral("SELECT base FROM runs ORDER BY id DESC LIMIT 1"));
}

// A run's `ended` stays NULL until its end is recorded; a file without runs gives false too.
bool endedOrderly(const QSqlDatabase &db) {
    QSqlQuery query(db);
    return query.exec(QStringLiteral("SELECT ended FROM runs ORDER BY id DESC LIMIT 1")) &&
           query.next() && !query.value(0).isNull();
}

bool read(const QSqlDatabase &db, QDate day, QList<HistoryItem> &events, QString &error) {
    const int format = historydatabase::formatOf(db);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // The LEFT JOIN keeps events that have no issued event. Each identityColumns() text supplies
    // two columns, origin then seq, so the event's identity is at 10 and 11 and its issue's at 12
    // and 13. A column added before them shifts the indexes used below.
    query.prepare(QStringLiteral("SELECT e.kind, e.ticket, e.queue, e.counter, e.ahead, e.sent, "
                                 "e.remaining, e.ms, e.at, e.day, %1, %2 FROM events e LEFT "
                                 "JOIN events i ON i.id = e.issue WHERE e.day = ?")
                      .arg(historydatabase::identityColumns(db, format, QStringLiteral("e")),
                           historydatabase::identityColumns(db, format, QStringLiteral("i"))));
    query.addBindValue(day.toString(Qt::ISODate));
    if (!query.exec()) {
        error = query.lastError().text();
        return false;
    }
    while (query.next()) {
        const std::optional<HistoryItem::Kind> kind = kindNamed(query.value(0).toString());
        if (!kind)
            continue;
        HistoryItem event;
        event.kind = *kind;
        event.ticket = quint16(query.value(1).toUInt());
        event.queue = small(query.value(2));
        event.counter = small(query.value(3));
        event.ahead = small(query.value(4));
        event.sent = small(query.value(5));
        event.remaining = small(query.value(6));
        event.ms = query.value(7).toLongLong();
        event.at =
            QDateTime::fromString(query.value(8).toString(), QString::fromLatin1(timeFormat));
        event.day = QDate::fromString(query.value(9).toString(), Qt::ISODate);
        event.uid = identity(query.value(10), query.value(11));
        event.issue = identity(query.value(12), query.value(13));
        events.append(event);
    }
    // next() returns false at the end of the rows and on a read error alike; only lastError()
    // tells a complete day from one cut short.
    if (query.lastError().isValid()) {
        error = query.lastError().text();
        return false;
    }
    // The statement has no ORDER BY, so the order promised to the caller is made here.
    std::sort(events.begin(), events.end(),
              [](const HistoryItem &a, const HistoryItem &b) { return a.uid < b.uid; });
    return true;
}

} // namespace historydayevents
