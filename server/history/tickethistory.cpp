#include "server/history/tickethistory.h"

#include "common/codepage.h"
#include "server/core/commlog.h"
#include "server/history/historydatabase.h"

#include <QDir>
#include <QSqlError>

namespace {
const QString timeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");

// The columns every event has, in the order the insert statements bind them.
const QString insertColumns =
    QStringLiteral("INSERT INTO events (run, day, at, ms, kind, ticket, queue, counter, ahead, "
                   "sent, remaining, issue) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ");

// A counter takes the oldest ticket of its own queue with that number that no counter
// has taken yet, within this chain of runs.
const QString takenLink =
    QStringLiteral("(SELECT min(e.id) FROM events e WHERE e.kind = 'issued' AND e.ticket = ? "
                   "AND e.queue = ? AND e.run >= ? AND NOT EXISTS (SELECT 1 FROM events t "
                   "WHERE t.issue = e.id AND t.kind = 'taken')))");
// Calls by number concern the latest ticket issued with that number, if any.
const QString numberLink = QStringLiteral("(SELECT max(e.id) FROM events e WHERE e.kind = "
                                          "'issued' AND e.ticket = ? AND e.run >= ?))");

int lastTicket(QSqlQuery &query) {
    return query.next() ? query.value(0).toInt() : -1;
}
} // namespace

TicketHistory::TicketHistory(const QString &workdir, CommLog &commlog, QObject *parent)
    : QObject(parent), commlog(commlog),
      file(QDir(workdir).filePath(QString::fromLatin1(historydatabase::fileName))),
      connectionName(QStringLiteral("history-%1").arg(quintptr(this), 0, 16)) {}

TicketHistory::~TicketHistory() {
    insertEvent = QSqlQuery();
    insertEventForTaken = QSqlQuery();
    db = QSqlDatabase();
    historydatabase::close(connectionName);
}

std::optional<RestoredQueues> TicketHistory::beginRun() {
    insertEvent = QSqlQuery();
    insertEventForTaken = QSqlQuery();
    db = QSqlDatabase();
    historydatabase::close(connectionName);
    QString error;
    db = historydatabase::open(file, connectionName, false, error);
    if (!db.isOpen()) {
        fail(QStringLiteral("open"), error);
        return std::nullopt;
    }
    const QDateTime now = clock();
    QSqlQuery previous(db);
    if (!previous.exec(QStringLiteral("SELECT id, base, started, ended FROM runs "
                                      "ORDER BY id DESC LIMIT 1"))) {
        fail(QStringLiteral("read"), previous.lastError().text());
        return std::nullopt;
    }
    std::optional<RestoredQueues> restored;
    run = 1;
    base = 1;
    if (previous.next()) {
        run = previous.value(0).toLongLong() + 1;
        base = run;
        const bool unclean = previous.value(3).isNull();
        const bool sameDay =
            previous.value(2).toString().left(10) == now.date().toString(Qt::ISODate);
        if (unclean && sameDay) {
            restored = restore(previous.value(1).toLongLong());
            if (restored)
                base = previous.value(1).toLongLong();
        }
    }
    previous.finish();
    QSqlQuery insertRun(db);
    insertRun.prepare(QStringLiteral("INSERT INTO runs (id, base, started) VALUES (?, ?, ?)"));
    insertRun.addBindValue(run);
    insertRun.addBindValue(base);
    insertRun.addBindValue(now.toString(timeFormat));
    if (!insertRun.exec()) {
        fail(QStringLiteral("write"), insertRun.lastError().text());
        return std::nullopt;
    }
    insertEvent = QSqlQuery(db);
    insertEventForTaken = QSqlQuery(db);
    if (!prepare(insertEvent, insertColumns + numberLink) ||
        !prepare(insertEventForTaken, insertColumns + takenLink))
        return std::nullopt;
    return restored;
}

std::optional<RestoredQueues> TicketHistory::restore(qint64 chainBase) {
    RestoredQueues restored;
    QSqlQuery query(db);
    auto select = [&](const QString &statement) {
        query.prepare(statement);
        query.addBindValue(chainBase);
        if (query.exec())
            return true;
        fail(QStringLiteral("read"), query.lastError().text());
        return false;
    };
    if (!select(QStringLiteral("SELECT queue, ticket FROM events e WHERE run >= ? AND kind = "
                               "'issued' AND NOT EXISTS (SELECT 1 FROM events t WHERE t.issue = "
                               "e.id AND t.kind = 'taken') ORDER BY id")))
        return std::nullopt;
    while (query.next()) {
        const int queue = query.value(0).toInt();
        if (queue >= 0 && queue < int(restored.waiting.size()))
            restored.waiting[queue].append(quint16(query.value(1).toUInt()));
    }
    // The last word on each ticket number's call: armed with a count, counted down by
    // announcements, or deleted.
    if (!select(QStringLiteral(
            "SELECT e.ticket, e.counter, e.remaining FROM events e JOIN (SELECT max(id) AS id "
            "FROM events WHERE run >= ? AND kind IN ('taken', 'called', 'repeated', "
            "'announced', 'deleted') GROUP BY ticket) last ON e.id = last.id "
            "WHERE e.kind <> 'deleted' AND e.remaining > 0 ORDER BY e.ticket")))
        return std::nullopt;
    while (query.next())
        restored.calls.append({quint16(query.value(0).toUInt()), quint8(query.value(1).toUInt()),
                               quint8(query.value(2).toUInt())});
    if (!select(QStringLiteral("SELECT ticket FROM events WHERE run >= ? AND kind = 'issued' "
                               "ORDER BY id DESC LIMIT 1")))
        return std::nullopt;
    const int issuedLast = lastTicket(query);
    restored.ticketcounter = issuedLast <= 0 || issuedLast >= 999 ? 1 : quint16(issuedLast + 1);
    if (!select(QStringLiteral("SELECT ticket FROM events WHERE run >= ? AND kind = 'announced' "
                               "ORDER BY id DESC LIMIT 1")))
        return std::nullopt;
    const int announcedLast = lastTicket(query);
    restored.callpos = announcedLast < 0 || announcedLast >= 999 ? 0 : quint16(announcedLast + 1);
    return restored;
}

void TicketHistory::endRun() {
    if (!db.isOpen())
        return;
    QSqlQuery query(db);
    query.prepare(QStringLiteral("UPDATE runs SET ended = ? WHERE id = ?"));
    query.addBindValue(clock().toString(timeFormat));
    query.addBindValue(run);
    if (!query.exec())
        fail(QStringLiteral("write"), query.lastError().text());
}

void TicketHistory::recordIssued(quint16 ticket, quint8 queue, quint16 ahead, bool sent) {
    record({"issued", ticket, int(queue), {}, int(ahead), sent, {}});
}

void TicketHistory::recordTaken(quint16 ticket, quint8 counter, quint8 remaining) {
    recordArming("taken", ticket, counter, remaining);
}

void TicketHistory::recordCalled(quint16 ticket, quint8 counter, quint8 remaining) {
    recordArming("called", ticket, counter, remaining);
}

void TicketHistory::recordRepeated(quint16 ticket, quint8 counter, quint8 remaining) {
    recordArming("repeated", ticket, counter, remaining);
}

void TicketHistory::recordAnnounced(quint16 ticket, quint8 counter, bool sent, quint8 remaining) {
    record({"announced", ticket, {}, int(counter), {}, sent, int(remaining)});
}

void TicketHistory::recordDeleted(quint16 ticket, quint8 counter) {
    record({"deleted", ticket, {}, int(counter), {}, {}, {}});
}

void TicketHistory::recordArming(const char *kind, quint16 ticket, quint8 counter,
                                 quint8 remaining) {
    record({kind, ticket, {}, int(counter), {}, {}, int(remaining)});
}

void TicketHistory::record(const Event &event) {
    if (!db.isOpen())
        return;
    const bool taken = qstrcmp(event.kind, "taken") == 0;
    QSqlQuery &query = taken ? insertEventForTaken : insertEvent;
    const QDateTime now = clock();
    query.addBindValue(run);
    query.addBindValue(now.date().toString(Qt::ISODate));
    query.addBindValue(now.toString(timeFormat));
    query.addBindValue(now.toMSecsSinceEpoch());
    query.addBindValue(QString::fromLatin1(event.kind));
    query.addBindValue(int(event.ticket));
    query.addBindValue(event.queue);
    query.addBindValue(event.counter);
    query.addBindValue(event.ahead);
    query.addBindValue(event.sent.isValid() ? QVariant(int(event.sent.toBool())) : QVariant());
    query.addBindValue(event.remaining);
    query.addBindValue(int(event.ticket));
    if (taken)
        query.addBindValue(event.counter);
    query.addBindValue(base);
    if (!query.exec())
        fail(QStringLiteral("write"), query.lastError().text());
    query.finish();
}

bool TicketHistory::prepare(QSqlQuery &query, const QString &statement) {
    if (query.prepare(statement))
        return true;
    fail(QStringLiteral("prepare"), query.lastError().text());
    db.close();
    return false;
}

void TicketHistory::fail(const QString &what, const QString &why) {
    if (failureReported)
        return;
    failureReported = true;
    commlog.append(
        toCodepage(QStringLiteral("HISTORY: cannot %1 %2: %3 (calling goes on without it)")
                       .arg(what, file, why)));
}
