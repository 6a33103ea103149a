// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/history/historyintegrity.h"

#include "server/history/historydatabase.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace {
// Tests a SQLite file with quick_check and, when it is damaged, replaces it with a new file
// holding the rows that can still be read. The database and its companion files are first renamed
// aside, which frees the path for the new file. The salvage then reads the renamed file on one
// connection and writes to the new one on another, runs before events, inside a single
// transaction. Both connections have fixed names and are removed again after use.
const QStringList besideFiles{QStringLiteral(""), QStringLiteral("-wal"), QStringLiteral("-shm")};

// SQLite's primary codes for "database disk image is malformed" and "file is not a
// database".
bool isDamage(const QSqlError &error) {
    // The low byte of an extended SQLite code is its primary code: 267 & 0xff is 11, so the finer
    // variants of damage count as well.
    const int code = error.nativeErrorCode().toInt() & 0xff;
    return code == 11 || code == 26;
}

// Copies the rows of `table` that can be read, in id order; a damaged stretch is skipped
// by seeking further and further past it.
int copyReadable(const QSqlDatabase &from, QSqlQuery &insert, const QString &table,
                 const QString &columns, int columnCount) {
    QSqlQuery read(from);
    int copied = 0;
    // `next` is the lowest id not yet tried. It moves past each row as it is read, so a failure in
    // the middle of a batch resumes behind the last good row instead of copying rows twice.
    qint64 next = 1;
    qint64 skip = 1;
    while (true) {
        read.prepare(QStringLiteral("SELECT id, %1 FROM %2 WHERE id >= ? ORDER BY id LIMIT 1000")
                         .arg(columns, table));
        read.addBindValue(next);
        int rows = 0;
        if (read.exec()) {
            while (read.next()) {
                ++rows;
                next = read.value(0).toLongLong() + 1;
                insert.addBindValue(read.value(0));
                for (int column = 1; column <= columnCount; ++column)
                    insert.addBindValue(read.value(column));
                // A row the new file refuses is left out of the count, and the copying goes on
                // with the next.
                if (insert.exec())
                    ++copied;
            }
        }
        // The error has to be fetched before finish(), which clears it.
        const bool failed = read.lastError().isValid();
        read.finish();
        // Only a batch that is both empty and free of errors means the end of the table; an empty
        // one with an error may have good rows behind it.
        if (!failed && rows == 0)
            return copied;
        if (failed) {
            // The step doubles with each failure: if reading stops at id 501, the next tries start
            // at 502, 504 and 508. A clean batch sets it back to 1. The 42nd failure without a
            // clean batch between ends the copy, so a table that can't be read at all doesn't loop
            // forever.
            if (skip > (qint64(1) << 40))
                return copied;
            next += skip;
            skip *= 2;
        } else {
            skip = 1;
        }
    }
}

QString datedName(const QString &path, const QDateTime &now) {
    return path + QStringLiteral(".damaged-") + now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

// The inner block destroys the queries and database handles before close() is called, since Qt
// wants no handle in use when a connection is removed.
void salvage(const QString &damaged, const QString &path, HistoryDamage &damage) {
    const QString fromName = QStringLiteral("history-salvage-from");
    const QString toName = QStringLiteral("history-salvage-to");
    {
        QSqlDatabase from = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), fromName);
        from.setDatabaseName(damaged);
        QSqlDatabase to = historydatabase::open(path, toName, false, damage.error);
        if (from.open() && to.isOpen() && to.transaction()) {
            QSqlQuery insertRun(to);
            insertRun.prepare(
                QStringLiteral("INSERT INTO runs (id, base, started, ended) VALUES (?, ?, ?, ?)"));
            // The number is the count of columns after the id. It must match the column list, and
            // the order must match the placeholders of the insert; for events that is 12 plain
            // columns and the two of the identity.
            copyReadable(from, insertRun, QStringLiteral("runs"),
                         QStringLiteral("base, started, ended"), 3);
            QSqlQuery insertEvent(to);
            insertEvent.prepare(QString::fromLatin1(historydatabase::insertEvent));
            // The events keep the identities they had, whatever format the damaged file
            // was of.
            damage.keptEvents = copyReadable(
                from, insertEvent, QStringLiteral("events"),
                QStringLiteral("run, day, at, ms, kind, ticket, queue, counter, ahead, sent, "
                               "remaining, issue, ") +
                    historydatabase::identityColumns(from, historydatabase::formatOf(from),
                                                     QStringLiteral("events")),
                14);
            insertRun.finish();
            insertEvent.finish();
            if (!to.commit())
                damage.error = to.lastError().text();
        } else if (damage.error.isEmpty()) {
            damage.error = from.lastError().text();
        }
    }
    historydatabase::close(fromName);
    historydatabase::close(toName);
}
} // namespace

bool historyFileIntact(const QString &path, bool readOnly, QString &detail) {
    const QString name = QStringLiteral("history-check");
    bool intact = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        if (readOnly) {
            historydatabase::readWithoutTrace(db, path);
        } else {
            db.setDatabaseName(path);
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
        }
        if (db.open()) {
            QSqlQuery check(db);
            // quick_check reports its findings as rows, a single "ok" when there are none, so a
            // check that runs without error can still reveal damage. Only the first finding goes
            // into `detail`.
            if (!check.exec(QStringLiteral("PRAGMA quick_check"))) {
                intact = !isDamage(check.lastError());
                detail = check.lastError().text();
            } else if (check.next() && check.value(0).toString() != QStringLiteral("ok")) {
                intact = false;
                detail = check.value(0).toString();
            } else if (check.lastError().isValid()) {
                // Errors other than the two damage codes, such as a lock held past the timeout,
                // leave the file counted as intact, with the reason in `detail`. Otherwise a file
                // that is merely busy would be moved away.
                intact = !isDamage(check.lastError());
                detail = check.lastError().text();
            }
        }
    }
    historydatabase::close(name);
    return intact;
}

HistoryDamage checkHistoryFile(const QString &path, const QDateTime &now) {
    HistoryDamage damage;
    if (!QFileInfo::exists(path) || historyFileIntact(path, false, damage.detail))
        return damage;
    damage.found = true;
    const QString aside = datedName(path, now);
    for (const QString &suffix : besideFiles) {
        // The suffix goes after the dated name, so the -wal still matches the renamed database.
        // SQLite looks for the log under the database's own name, and the salvage could not see
        // records held only there if the names differed.
        if (QFile::exists(path + suffix) && !QFile::rename(path + suffix, aside + suffix)) {
            damage.error = QStringLiteral("cannot move %1 aside").arg(path + suffix);
            return damage;
        }
    }
    damage.movedTo = aside;
    salvage(aside, path, damage);
    return damage;
}
