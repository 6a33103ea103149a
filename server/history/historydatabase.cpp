// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/history/historydatabase.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUrl>
#include <QUuid>

namespace historydatabase {
namespace {

// One row per server run. `base` is the first run of the chain this run continues: a
// run that restored the queues of an unclean stop keeps its predecessor's base.
// `ended` is set at an orderly stop.
//
// One row per event of the office day: a ticket's life (a customer sent on to another
// service is 'transferred', its `queue` the service), or the operator starting a new
// day ('newday'). A take's or a call by number's `queue` is the queue its ticket left. `ticket` is
// the number on the ticket (numbers repeat after 999 and every day); `issue` links an event to the
// `issued` event of the ticket it concerns in this file. `origin` and `seq` are the event's
// identity, the same in every copy of it; the day's events are in the order of `seq`. Times are
// local, as printed on the ticket, with `ms` (milliseconds since the epoch) for durations.
const QString runsTable = QStringLiteral("CREATE TABLE runs ("
                                         " id INTEGER PRIMARY KEY,"
                                         " base INTEGER NOT NULL,"
                                         " started TEXT NOT NULL,"
                                         " ended TEXT)");

QString eventsTable(const QString &name) {
    return QStringLiteral("CREATE TABLE %1 ("
                          " id INTEGER PRIMARY KEY,"
                          " run INTEGER NOT NULL REFERENCES runs(id),"
                          " day TEXT NOT NULL,"
                          " at TEXT NOT NULL,"
                          " ms INTEGER NOT NULL,"
                          " kind TEXT NOT NULL CHECK (kind IN ('issued', 'taken', 'called', "
                          "'repeated', 'announced', 'deleted', 'newday', 'transferred')),"
                          " ticket INTEGER NOT NULL,"
                          " queue INTEGER,"
                          " counter INTEGER,"
                          " ahead INTEGER,"
                          " sent INTEGER,"
                          " remaining INTEGER,"
                          " issue INTEGER REFERENCES events(id),"
                          " origin TEXT NOT NULL,"
                          " seq INTEGER NOT NULL)")
        .arg(name);
}

const QStringList eventIndexes{
    QStringLiteral("CREATE INDEX events_by_day ON events (day, kind)"),
    QStringLiteral("CREATE INDEX events_by_ticket ON events (ticket, kind, run)"),
    QStringLiteral("CREATE INDEX events_by_issue ON events (issue)"),
    QStringLiteral("CREATE UNIQUE INDEX events_by_identity ON events (seq, origin)"),
};

// The file's identity as an SQL literal. It is read from the file, so only what parses
// as an identity goes into a statement.
QString quotedIdentity(const QString &identity) {
    const QUuid parsed(identity);
    return QLatin1Char('\'') +
           (parsed.isNull() ? QString() : parsed.toString(QUuid::WithoutBraces)) +
           QLatin1Char('\'');
}

// The earlier format's events get the file's identity as their origin and twice their
// row id as their place, so that every copy of one old file gives its events the same
// identities. Its new days were runs that began a chain of their own: each gets a
// 'newday' event just before the first event from then on.
QStringList upgradeFromFormat1(const QString &identity) {
    const QString quoted = quotedIdentity(identity);
    QStringList steps{
        eventsTable(QStringLiteral("events_upgraded")),
        QStringLiteral("INSERT INTO events_upgraded SELECT id, run, day, at, ms, kind, ticket, "
                       "queue, counter, ahead, sent, remaining, issue, %1, 2 * id FROM events")
            .arg(quoted),
        QStringLiteral(
            "INSERT INTO events_upgraded (run, day, at, ms, kind, ticket, origin, seq) SELECT "
            "r.id, e.day, e.at, e.ms, 'newday', 0, %1, 2 * e.id - 1 FROM runs r JOIN events e "
            "ON e.id = (SELECT min(id) FROM events WHERE run >= r.id) WHERE r.base = r.id AND "
            "r.id > (SELECT min(id) FROM runs)")
            .arg(quoted),
        QStringLiteral("DROP TABLE events"),
        QStringLiteral("ALTER TABLE events_upgraded RENAME TO events"),
    };
    return steps + eventIndexes;
}

// Format 2 differs only in the kinds of event it allows: its table is copied into one
// that allows the transfers too.
QStringList upgradeFromFormat2() {
    return QStringList{
               eventsTable(QStringLiteral("events_upgraded")),
               QStringLiteral("INSERT INTO events_upgraded SELECT id, run, day, at, ms, kind, "
                              "ticket, queue, counter, ahead, sent, remaining, issue, origin, "
                              "seq FROM events"),
               QStringLiteral("DROP TABLE events"),
               QStringLiteral("ALTER TABLE events_upgraded RENAME TO events"),
           } +
           eventIndexes;
}

bool exec(QSqlDatabase &db, const QString &statement, QString &error) {
    QSqlQuery query(db);
    if (query.exec(statement))
        return true;
    error = query.lastError().text();
    return false;
}

// The file's format, -1 with `error` set when it can't be read.
int formatWithError(const QSqlDatabase &db, QString &error) {
    QSqlQuery version(db);
    if (!version.exec(QStringLiteral("PRAGMA user_version")) || !version.next()) {
        error = version.lastError().text();
        return -1;
    }
    return version.value(0).toInt();
}

QString unknownFormat(int found) {
    return QStringLiteral("unknown history format %1 (this program knows format %2)")
        .arg(found)
        .arg(schemaVersion);
}

bool checkSchema(QSqlDatabase &db, QString &error) {
    const int found = formatWithError(db, error);
    if (found >= 1 && found <= schemaVersion)
        return true;
    if (found == 0)
        error = QStringLiteral("no ticket history in the file yet");
    else if (found > 0)
        error = unknownFormat(found);
    return false;
}

// Gives the file its identity when it has none yet: a file made by an earlier version
// gets one at its first writable opening. Readers that do not know the table pass it by,
// so the format stays the same.
bool ensureIdentity(QSqlDatabase &db, QString &error) {
    QSqlQuery query(db);
    if (!query.exec(
            QStringLiteral("CREATE TABLE IF NOT EXISTS file_identity (identity TEXT NOT NULL)")) ||
        !query.exec(QStringLiteral("SELECT count(*) FROM file_identity")) || !query.next()) {
        error = query.lastError().text();
        return false;
    }
    if (query.value(0).toInt() > 0)
        return true;
    query.prepare(QStringLiteral("INSERT INTO file_identity (identity) VALUES (?)"));
    query.addBindValue(QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (query.exec())
        return true;
    error = query.lastError().text();
    return false;
}

bool runAll(QSqlDatabase &db, const QStringList &statements, QString &error) {
    for (const QString &statement : statements)
        if (!exec(db, statement, error))
            return false;
    return exec(db, QStringLiteral("PRAGMA user_version = %1").arg(schemaVersion), error);
}

bool createOrCheckSchema(QSqlDatabase &db, QString &error) {
    const int found = formatWithError(db, error);
    if (found == schemaVersion)
        return ensureIdentity(db, error);
    if (found < 0 || found > schemaVersion) {
        if (found > 0)
            error = unknownFormat(found);
        return false;
    }
    if (!db.transaction()) {
        error = db.lastError().text();
        return false;
    }
    const bool done =
        found == 0
            ? runAll(db,
                     QStringList{runsTable, eventsTable(QStringLiteral("events"))} + eventIndexes,
                     error) &&
                  ensureIdentity(db, error)
        : found == 1
            ? ensureIdentity(db, error) && runAll(db, upgradeFromFormat1(identityOf(db)), error)
            : ensureIdentity(db, error) && runAll(db, upgradeFromFormat2(), error);
    if (!done) {
        db.rollback();
        return false;
    }
    if (!db.commit()) {
        error = db.lastError().text();
        return false;
    }
    return true;
}

} // namespace

void readWithoutTrace(QSqlDatabase &db, const QString &path) {
    // Without a write-ahead log the file is complete and nobody writes it: read it as
    // unchangeable, which creates nothing. With one (a server runs, or was killed) the
    // log must be read too, and its -shm is already there.
    const bool logged = QFileInfo::exists(path + QStringLiteral("-wal"));
    db.setDatabaseName(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) +
                       (logged ? QStringLiteral("?mode=ro") : QStringLiteral("?immutable=1")));
    db.setConnectOptions(
        QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000"));
}

QSqlDatabase open(const QString &path, const QString &connectionName, bool readOnly,
                  QString &error) {
    if (readOnly && !QFileInfo::exists(path)) {
        error = QStringLiteral("no such file");
        return {};
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    if (readOnly) {
        readWithoutTrace(db, path);
    } else {
        // The writer's own thread waits for a reader or a clean-up for up to a second
        // before it reports the file locked and tries again later.
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=1000"));
    }
    if (!db.open()) {
        error = db.lastError().text();
        return db;
    }
    // synchronous=FULL syncs the log at every commit: a power cut loses no record that
    // was written.
    const bool ready =
        readOnly
            ? exec(db, QStringLiteral("PRAGMA query_only = ON"), error) && checkSchema(db, error)
            : exec(db, QStringLiteral("PRAGMA journal_mode = WAL"), error) &&
                  exec(db, QStringLiteral("PRAGMA synchronous = FULL"), error) &&
                  createOrCheckSchema(db, error);
    if (!ready)
        db.close();
    return db;
}

QString identityOf(const QSqlDatabase &db) {
    QSqlQuery query(db);
    if (query.exec(QStringLiteral("SELECT identity FROM file_identity LIMIT 1")) && query.next())
        return query.value(0).toString();
    return {};
}

int formatOf(const QSqlDatabase &db) {
    QString error;
    return formatWithError(db, error);
}

QString identityColumns(const QSqlDatabase &db, int format, const QString &alias) {
    if (format != 1)
        return QStringLiteral("%1.origin, %1.seq").arg(alias);
    return QStringLiteral("%1, 2 * %2.id").arg(quotedIdentity(identityOf(db)), alias);
}

void close(const QString &connectionName) {
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

} // namespace historydatabase
