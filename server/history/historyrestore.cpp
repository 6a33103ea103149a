// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/history/historyrestore.h"

#include <algorithm>
#include <QSqlError>
#include <QSqlQuery>

namespace {
// Rebuilds the state of an office day from the history's events: waiting tickets, pending calls,
// the next numbers and a replay of the calling. The latest run's `base` sets the lower bound, and
// the day queries take only events of that day from that run onwards. They share one query object,
// so each result is used up before the next statement is prepared. The result is handed over only
// after every step has succeeded; until then the caller sees no queues.
int lastTicket(QSqlQuery &query) {
    return query.next() ? query.value(0).toInt() : -1;
}

// Replays today's issues, takes, clerks' calls and calls that went out, in their order:
// the waiting count of each queue after each take, and the calls the units made.
void replayCalling(QSqlQuery &query, QDate today, TodaysCalling &calling) {
    // These counts exist only for the replay and are separate from the restored queues. Rows must
    // come in id order, because each take records how many were still waiting at that moment.
    std::array<int, 8> waiting{};
    while (query.next()) {
        const QString kind = query.value(0).toString();
        const auto ticket = quint16(query.value(1).toUInt());
        const int queue = query.value(2).toInt();
        const int counter = query.value(3).toInt();
        const qint64 ms = query.value(4).toLongLong();
        if (kind == QLatin1String("issued")) {
            // The number is used as an array index, so only 0 to 7 may pass.
            if (queue < 0 || queue >= int(waiting.size()))
                continue;
            ++waiting[queue];
            calling.issue(ticket, quint8(queue), today);
            continue;
        }
        if (counter < 0 || counter >= int(waiting.size()))
            continue;
        if (kind == QLatin1String("announced")) {
            calling.announce(ticket, quint8(counter), ms);
        } else if (kind == QLatin1String("deleted")) {
            calling.disarm(ticket);
        } else {
            // What is left here is taken, called or repeated: each arms the ticket, but only a
            // take shortens a queue.
            calling.arm(ticket);
            if (kind == QLatin1String("taken")) {
                // A clerk's number is also the number of the queue he takes from. With two tickets
                // issued to queue 3, a take by counter 3 records 1 left. The floor at 0 keeps a
                // take without a matching issue from wrapping round in the unsigned value.
                waiting[counter] = std::max(0, waiting[counter] - 1);
                calling.takes.append({ms, quint8(counter), quint16(waiting[counter])});
            }
        }
    }
}
} // namespace

QDate latestEventDay(const QSqlDatabase &db) {
    QSqlQuery query(db);
    // An empty table gives one row with NULL, and so an invalid date.
    if (!query.exec(QStringLiteral("SELECT max(day) FROM events")) || !query.next())
        return {};
    return QDate::fromString(query.value(0).toString(), Qt::ISODate);
}

bool readTodaysQueues(const QSqlDatabase &db, QDate today, TodaysQueues &found, QString &error) {
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT base, ended FROM runs ORDER BY id DESC LIMIT 1"))) {
        error = query.lastError().text();
        return false;
    }
    // A file without any run is no error: dayRun and the queues stay as they were.
    if (!query.next())
        return true;
    found.dayRun = query.value(0).toLongLong();
    RestoredQueues restored;
    restored.orderlyStop = !query.value(1).isNull();
    query.finish();
    const QString day = today.toString(Qt::ISODate);
    // Binds the day first and the run second, so each statement passed in needs exactly these two
    // placeholders in this order.
    auto select = [&](const QString &statement) {
        query.prepare(statement);
        query.addBindValue(day);
        query.addBindValue(found.dayRun);
        if (query.exec())
            return true;
        error = query.lastError().text();
        return false;
    };
    if (!select(QStringLiteral("SELECT count(*), coalesce(max(ms), 0) FROM events WHERE day = ? "
                               "AND run >= ?")) ||
        !query.next())
        return false;
    // dayRun is already set here, so the next run can continue the chain even though there are no
    // queues to restore.
    if (query.value(0).toInt() == 0)
        return true;
    restored.lastMs = query.value(1).toLongLong();
    // Takes are matched by the issue's row, not by ticket number, so a number issued twice in a
    // day is not removed by the take of its earlier issue. The id order keeps each queue in the
    // order of issue.
    if (!select(QStringLiteral("SELECT queue, ticket, id FROM events e WHERE day = ? AND run >= ? "
                               "AND kind = 'issued' AND NOT EXISTS (SELECT 1 FROM events t WHERE "
                               "t.issue = e.id AND t.kind = 'taken') ORDER BY id")))
        return false;
    while (query.next()) {
        const int queue = query.value(0).toInt();
        if (queue >= 0 && queue < int(restored.waiting.size())) {
            restored.waiting[queue].append(quint16(query.value(1).toUInt()));
            restored.waitingIssues[queue].append(query.value(2).toLongLong());
        }
    }
    if (!select(QStringLiteral("SELECT ticket, max(id) FROM events WHERE day = ? AND run >= ? AND "
                               "kind = 'issued' GROUP BY ticket")))
        return false;
    // If number 17 was issued in rows 40 and 900, it maps to 900.
    while (query.next())
        restored.latestIssue.insert(quint16(query.value(0).toUInt()), query.value(1).toLongLong());
    // The last word on each ticket number's call: armed with a count, counted down by
    // announcements, or deleted. A call announced before the stop has had its first
    // call; its repeats are not made after the restart, where they would come long
    // after newer calls.
    if (!select(QStringLiteral(
            "SELECT e.ticket, e.counter, e.remaining, e.issue FROM events e JOIN (SELECT max(id) "
            "AS id FROM events WHERE day = ? AND run >= ? AND kind IN ('taken', 'called', "
            "'repeated', 'announced', 'deleted') GROUP BY ticket) last ON e.id = last.id "
            "WHERE e.kind NOT IN ('deleted', 'announced') AND e.remaining > 0 ORDER BY "
            "e.ticket")))
        return false;
    // The kinds are filtered outside the inner SELECT, after the last row of each ticket is
    // chosen. Filtered inside, a ticket taken and then deleted would fall back to its take and be
    // called again.
    while (query.next())
        restored.calls.append({quint16(query.value(0).toUInt()), quint8(query.value(1).toUInt()),
                               quint8(query.value(2).toUInt()), query.value(3).toLongLong()});
    if (!select(QStringLiteral("SELECT ticket FROM events WHERE day = ? AND run >= ? AND kind = "
                               "'issued' ORDER BY id DESC LIMIT 1")))
        return false;
    const int issuedLast = lastTicket(query);
    // lastTicket() gives -1 when there is no row. Numbers run from 1 to 999: after 41 comes 42,
    // after 998 comes 999, and after 999 it is 1 again.
    restored.ticketcounter = issuedLast <= 0 || issuedLast >= 999 ? 1 : quint16(issuedLast + 1);
    if (!select(QStringLiteral("SELECT ticket FROM events WHERE day = ? AND run >= ? AND kind = "
                               "'announced' ORDER BY id DESC LIMIT 1")))
        return false;
    const int announcedLast = lastTicket(query);
    // Unlike the numbering, the position starts and wraps at 0: no announcement or a last one of
    // 999 gives 0, and 41 gives 42.
    restored.callpos = announcedLast < 0 || announcedLast >= 999 ? 0 : quint16(announcedLast + 1);
    // Announcements count only with sent = 1. The column order is what replayCalling() reads by
    // index.
    if (!select(QStringLiteral("SELECT kind, ticket, queue, counter, ms FROM events WHERE day = ? "
                               "AND run >= ? AND (kind IN ('issued', 'taken', 'called', "
                               "'repeated', 'deleted') OR (kind = 'announced' AND sent = 1)) "
                               "ORDER BY id")))
        return false;
    replayCalling(query, today, restored.calling);
    found.queues = restored;
    return true;
}
