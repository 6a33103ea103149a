#include "server/history/historydatabase.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace historydatabase {
namespace {

// One row per server run. `base` is the first run of the chain this run continues: a
// run that restored the queues of an unclean stop keeps its predecessor's base.
// `ended` is set at an orderly stop.
//
// One row per event of a ticket's life. `ticket` is the number on the ticket (numbers
// repeat after 999 and every day); `issue` links an event to the `issued` event of the
// ticket it concerns, which is the ticket's identity. Times are local, as printed on
// the ticket, with `ms` (milliseconds since the epoch) for durations.
const QStringList schema{
    QStringLiteral("CREATE TABLE runs ("
                   " id INTEGER PRIMARY KEY,"
                   " base INTEGER NOT NULL,"
                   " started TEXT NOT NULL,"
                   " ended TEXT)"),
    QStringLiteral("CREATE TABLE events ("
                   " id INTEGER PRIMARY KEY,"
                   " run INTEGER NOT NULL REFERENCES runs(id),"
                   " day TEXT NOT NULL,"
                   " at TEXT NOT NULL,"
                   " ms INTEGER NOT NULL,"
                   " kind TEXT NOT NULL CHECK (kind IN ('issued', 'taken', 'called', "
                   "'repeated', 'announced', 'deleted')),"
                   " ticket INTEGER NOT NULL,"
                   " queue INTEGER,"
                   " counter INTEGER,"
                   " ahead INTEGER,"
                   " sent INTEGER,"
                   " remaining INTEGER,"
                   " issue INTEGER REFERENCES events(id))"),
    QStringLiteral("CREATE INDEX events_by_day ON events (day, kind)"),
    QStringLiteral("CREATE INDEX events_by_ticket ON events (ticket, kind, run)"),
    QStringLiteral("CREATE INDEX events_by_issue ON events (issue)"),
};

bool exec(QSqlDatabase &db, const QString &statement, QString &error) {
    QSqlQuery query(db);
    if (query.exec(statement))
        return true;
    error = query.lastError().text();
    return false;
}

bool createOrCheckSchema(QSqlDatabase &db, QString &error) {
    QSqlQuery version(db);
    if (!version.exec(QStringLiteral("PRAGMA user_version")) || !version.next()) {
        error = version.lastError().text();
        return false;
    }
    const int found = version.value(0).toInt();
    version.finish();
    if (found == schemaVersion)
        return true;
    if (found != 0) {
        error = QStringLiteral("unknown history format %1").arg(found);
        return false;
    }
    if (!db.transaction()) {
        error = db.lastError().text();
        return false;
    }
    for (const QString &statement : schema) {
        if (!exec(db, statement, error)) {
            db.rollback();
            return false;
        }
    }
    if (!exec(db, QStringLiteral("PRAGMA user_version = %1").arg(schemaVersion), error)) {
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

QSqlDatabase open(const QString &path, const QString &connectionName, bool readOnly,
                  QString &error) {
    if (readOnly && !QFileInfo::exists(path)) {
        error = QStringLiteral("no such file");
        return {};
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(path);
    // A busy database (a report reading while the server writes) is waited for briefly,
    // never for long: the server's thread must not stall.
    db.setConnectOptions(readOnly
                             ? QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000")
                             : QStringLiteral("QSQLITE_BUSY_TIMEOUT=100"));
    if (!db.open()) {
        error = db.lastError().text();
        return db;
    }
    const bool ready = readOnly
                           ? exec(db, QStringLiteral("PRAGMA query_only = ON"), error)
                           : exec(db, QStringLiteral("PRAGMA journal_mode = WAL"), error) &&
                                 exec(db, QStringLiteral("PRAGMA synchronous = NORMAL"), error) &&
                                 exec(db, QStringLiteral("PRAGMA foreign_keys = ON"), error) &&
                                 createOrCheckSchema(db, error);
    if (!ready)
        db.close();
    return db;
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
