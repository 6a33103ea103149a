// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/history/historywriter.h"

#include "server/core/folderidentity.h"
#include "server/core/retrybackoff.h"
#include "server/history/historydatabase.h"
#include "server/history/historydayevents.h"
#include "server/history/historyitem.h"
#include "server/history/historyoutbox.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlRecord>
#include <QStorageInfo>

namespace {
// Moves records from the outbox into the history file on a thread of its own. run() peeks at a
// batch, write() stores it in one transaction through insert(), and only after the commit is the
// batch removed from the outbox, so a failed batch is tried again whole. Provisional ids are
// turned into row ids by resolve(), which looks in the batch's own map and then in those
// remembered from earlier commits. A failed write closes the connection, and the next try opens it
// anew.
constexpr int batchSize = 500;
constexpr int idleWaitMs = 1000;
constexpr int firstRetryMs = 100;
constexpr int longestRetryMs = 2000;
constexpr int remembered = 100000;
// Free space on the disk below which a failure is not reported over: a full disk often
// takes a small write now and then.
constexpr qint64 roomAfterFailure = 64 * 1024;

// Row ids start at 1, so 0 means unknown and is stored as NULL, not as a link to a row that does
// not exist.
QVariant nullable(qint64 value) {
    return value <= 0 ? QVariant() : QVariant(value);
}

// Here 0 is a real value, such as the first queue, and only -1 becomes NULL. The argument's type
// picks the overload.
QVariant nullable(qint16 value) {
    return value == HistoryItem::none ? QVariant() : QVariant(int(value));
}

const QString timeFormat = QString::fromLatin1(historydayevents::timeFormat);

using Rows = QList<QVariantList>;

Rows readRows(const QSqlDatabase &db, const QString &statement) {
    Rows rows;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(statement))
        return rows;
    while (query.next()) {
        QVariantList row;
        for (int column = 0; column < query.record().count(); ++column)
            row.append(query.value(column));
        rows.append(row);
    }
    return rows;
}

// The INSERT names no columns, so the values must come in the table's own order, as SELECT * from
// the same schema gives them. No rows count as success.
bool insertRows(const QSqlDatabase &db, const QString &table, const Rows &rows, QString &error) {
    if (rows.isEmpty())
        return true;
    QStringList marks;
    for (qsizetype i = 0; i < rows.first().size(); ++i)
        marks << QStringLiteral("?");
    QSqlQuery insert(db);
    if (!insert.prepare(QStringLiteral("INSERT INTO %1 VALUES (%2)")
                            .arg(table, marks.join(QLatin1Char(','))))) {
        error = insert.lastError().text();
        return false;
    }
    for (const QVariantList &row : rows) {
        for (const QVariant &value : row)
            insert.addBindValue(value);
        if (!insert.exec()) {
            error = insert.lastError().text();
            return false;
        }
    }
    return true;
}
} // namespace

// The object's address in the connection name keeps two living writers apart. The connection
// itself is opened from run(), since Qt wants it used in the thread that created it.
HistoryWriter::HistoryWriter(const QString &path, HistoryOutbox &outbox, QObject *parent)
    : QThread(parent), path(path),
      connectionName(QStringLiteral("history-writer-%1").arg(quintptr(this), 0, 16)),
      outbox(outbox) {}

void HistoryWriter::run() {
    // A failure is reported once when it starts and once when everything that waited is
    // written, the disk has taken every write for quietAfterFailureMs and has room again:
    // a nearly full disk that lets a small write through now and then is one failure,
    // not many.
    RetryBackoff backoff(firstRetryMs, longestRetryMs, quietAfterFailureMs);
    QDeadlineTimer giveUp(QDeadlineTimer::Forever);
    int writtenSinceFailure = 0;
    while (true) {
        const QList<HistoryItem> batch = outbox.peek(batchSize, idleWaitMs);
        const bool stopping = outbox.stopping();
        if (connected && !fileStillThere())
            startAgainAtPath();
        if (backoff.reported() && roomOnDisk() && backoff.ended(outbox.waiting() == 0))
            Q_EMIT failureEnded(writtenSinceFailure);
        if (batch.isEmpty()) {
            if (stopping)
                break;
            continue;
        }
        QString error;
        if ((connected || openConnection(error)) && write(batch, error)) {
            outbox.remove(int(batch.size()));
            Q_EMIT batchWritten();
            backoff.succeeded();
            failing = false;
            if (backoff.reported())
                writtenSinceFailure += int(batch.size());
            continue;
        }
        // The next try opens the file afresh: it may have been replaced or become
        // writable meanwhile.
        closeConnection();
        const RetryBackoff::Failure failure = backoff.failed();
        failing = true;
        if (failure.starts) {
            writtenSinceFailure = 0;
            Q_EMIT failureStarted(error, outbox.waiting());
        }
        if (stopping) {
            if (giveUp.isForever())
                giveUp.setRemainingTime(giveUpAfterMs);
            if (giveUp.hasExpired())
                break;
        }
        outbox.pause(failure.waitMs);
    }
    // At an orderly stop, a failure that is over is not left open.
    if (backoff.reported() && !backoff.failing() && outbox.waiting() == 0)
        Q_EMIT failureEnded(writtenSinceFailure);
    closeConnection();
}

bool HistoryWriter::openConnection(QString &error) {
    QSqlDatabase db = historydatabase::open(path, connectionName, false, error);
    if (!db.isOpen())
        return false;
    insertEvent = QSqlQuery(db);
    insertRun = QSqlQuery(db);
    endRun = QSqlQuery(db);
    findEvent = QSqlQuery(db);
    openedFile = fileIdentity(path);
    // Rows are this file's own: what was remembered of another file does not hold here.
    issueRows.clear();
    issueOrder.clear();
    if (insertEvent.prepare(QString::fromLatin1(historydatabase::insertEvent)) &&
        findEvent.prepare(
            QStringLiteral("SELECT id FROM events WHERE seq = ? AND origin = ? LIMIT 1")) &&
        insertRun.prepare(
            QStringLiteral("INSERT INTO runs (id, base, started) VALUES (?, ?, ?)")) &&
        endRun.prepare(QStringLiteral("UPDATE runs SET ended = ? WHERE id = ?"))) {
        connected = true;
        return true;
    }
    error = insertEvent.lastError().text();
    closeConnection();
    return false;
}

void HistoryWriter::closeConnection() {
    connected = false;
    insertEvent = QSqlQuery();
    insertRun = QSqlQuery();
    endRun = QSqlQuery();
    findEvent = QSqlQuery();
    historydatabase::close(connectionName);
}

bool HistoryWriter::roomOnDisk() const {
    const QStorageInfo disk(QFileInfo(path).absolutePath());
    // A disk that can't be queried counts as having room, so it doesn't keep a failure open for
    // good.
    return !disk.isValid() || disk.bytesAvailable() >= roomAfterFailure;
}

bool HistoryWriter::fileStillThere() const {
    // Without an identity from the opening there is nothing to compare, and the file counts as
    // still there.
    return !openedFile || fileIdentity(path) == openedFile;
}

void HistoryWriter::startAgainAtPath() {
    // What the old file holds is read through the connection that still has it open,
    // and the connection is closed before anything is made at the path: its log and
    // shared memory files go by the path's name.
    Rows runs;
    Rows events;
    {
        // Out of scope before the connection is removed, which it would otherwise hold.
        const QSqlDatabase old = QSqlDatabase::database(connectionName, false);
        runs = readRows(old, QStringLiteral("SELECT * FROM runs ORDER BY id"));
        // All runs are taken along, but only the events of the latest day.
        events = readRows(
            old, QStringLiteral("SELECT * FROM events WHERE day = (SELECT max(day) FROM events) "
                                "ORDER BY id"));
    }
    closeConnection();
    QString movedAside;
    QString error;
    // Whatever now lies at the path is not the file that was open, so it is moved aside and not
    // written into.
    if (QFile::exists(path)) {
        movedAside = path + QStringLiteral(".replaced-") +
                     QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        for (const QString &suffix :
             {QStringLiteral(""), QStringLiteral("-wal"), QStringLiteral("-shm")})
            if (QFile::exists(path + suffix))
                QFile::rename(path + suffix, movedAside + suffix);
    }
    int kept = 0;
    if (openConnection(error)) {
        QSqlDatabase fresh = QSqlDatabase::database(connectionName, false);
        // Runs and events go in together or not at all. They keep their ids, so the row ids
        // remembered for earlier records stay valid in the new file.
        if (fresh.transaction() && insertRows(fresh, QStringLiteral("runs"), runs, error) &&
            insertRows(fresh, QStringLiteral("events"), events, error) && fresh.commit())
            kept = int(events.size());
        else
            fresh.rollback();
    }
    Q_EMIT fileReplaced(kept, movedAside, error);
}

bool HistoryWriter::write(const QList<HistoryItem> &batch, QString &error) {
    QSqlQuery query(QSqlDatabase::database(connectionName, false));
    auto exec = [&](const QString &statement) {
        if (query.exec(statement))
            return true;
        error = query.lastError().text();
        return false;
    };
    if (!exec(QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    qint64 nextEvent = 0;
    qint64 nextRun = 0;
    Written written;
    bool done = exec(QStringLiteral("SELECT coalesce(max(id), 0) + 1 FROM events")) &&
                query.next() && (nextEvent = query.value(0).toLongLong()) > 0 &&
                exec(QStringLiteral("SELECT coalesce(max(id), 0) + 1 FROM runs")) && query.next() &&
                (nextRun = query.value(0).toLongLong()) > 0;
    query.finish();
    for (int i = 0; done && i < batch.size(); ++i)
        done = insert(batch[i], nextEvent, nextRun, written, error);
    if (done && exec(QStringLiteral("COMMIT"))) {
        remember(written);
        return true;
    }
    QSqlQuery(QSqlDatabase::database(connectionName, false)).exec(QStringLiteral("ROLLBACK"));
    return false;
}

bool HistoryWriter::insert(const HistoryItem &item, qint64 &nextEvent, qint64 &nextRun,
                           Written &written, QString &error) {
    QSqlQuery *query = &insertEvent;
    if (item.kind == HistoryItem::Kind::RunStarted) {
        const qint64 id = nextRun++;
        written.runs.insert(item.id, id);
        query = &insertRun;
        query->addBindValue(id);
        query->addBindValue(runRow(item.link, written));
        query->addBindValue(item.at.toString(timeFormat));
    } else if (item.kind == HistoryItem::Kind::RunEnded) {
        query = &endRun;
        query->addBindValue(item.at.toString(timeFormat));
        query->addBindValue(runRow(item.run, written));
    } else {
        const qint64 id = nextEvent;
        const bool issued = item.kind == HistoryItem::Kind::Issued;
        // An event always belongs to a run: the last one written stands in for a run
        // whose start is not in this file (an event kept only by the day state).
        const qint64 run = runRow(item.run, written);
        std::optional<qint64> issue;
        if (issued)
            issue = id;
        else if (!item.issue.isNull() && !(issue = eventRow(item.issue, written)))
            return false;
        query->addBindValue(id);
        query->addBindValue(run > 0 ? run : nextRun - 1);
        query->addBindValue(item.officeDay().toString(Qt::ISODate));
        query->addBindValue(item.at.toString(timeFormat));
        query->addBindValue(item.ms);
        query->addBindValue(historydayevents::kindName(item.kind));
        query->addBindValue(int(item.ticket));
        query->addBindValue(nullable(item.queue));
        query->addBindValue(nullable(item.counter));
        query->addBindValue(nullable(item.ahead));
        query->addBindValue(nullable(item.sent));
        query->addBindValue(nullable(item.remaining));
        query->addBindValue(nullable(issue.value_or(0)));
        query->addBindValue(item.uid.origin.toString(QUuid::WithoutBraces));
        query->addBindValue(item.uid.seq);
        if (!query->exec()) {
            error = query->lastError().text();
            query->finish();
            return false;
        }
        // An event the file already holds (written back from the day state, or twice
        // from the outbox after a lost reply) keeps its row.
        const bool added = query->numRowsAffected() > 0;
        query->finish();
        if (added)
            ++nextEvent;
        if (issued) {
            const std::optional<qint64> row = added ? id : eventRow(item.uid, written);
            if (!row)
                return false;
            written.issues.insert(item.uid, *row);
        }
        return true;
    }
    const bool done = query->exec();
    if (!done)
        error = query->lastError().text();
    query->finish();
    return done;
}

qint64 HistoryWriter::runRow(qint64 id, const Written &written) const {
    if (id >= 0)
        return id;
    return written.runs.value(id, runRows.value(id, 0));
}

std::optional<qint64> HistoryWriter::eventRow(const EventId &uid, const Written &written) {
    if (const auto found = written.issues.constFind(uid); found != written.issues.cend())
        return *found;
    if (const auto found = issueRows.constFind(uid); found != issueRows.cend())
        return *found;
    findEvent.addBindValue(uid.seq);
    findEvent.addBindValue(uid.origin.toString(QUuid::WithoutBraces));
    if (!findEvent.exec())
        return std::nullopt;
    // A ticket whose issue this file never held (it went while the file could not be
    // written, and the day state was lost) is linked to nothing.
    const qint64 row = findEvent.next() ? findEvent.value(0).toLongLong() : 0;
    findEvent.finish();
    return row;
}

void HistoryWriter::remember(const Written &written) {
    for (auto it = written.runs.begin(); it != written.runs.end(); ++it)
        runRows.insert(it.key(), it.value());
    for (auto it = written.issues.begin(); it != written.issues.end(); ++it) {
        issueRows.insert(it.key(), it.value());
        issueOrder.push_back(it.key());
    }
    while (issueOrder.size() > remembered) {
        issueRows.remove(issueOrder.front());
        issueOrder.pop_front();
    }
}
