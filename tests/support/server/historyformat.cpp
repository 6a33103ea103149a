// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/server/historyformat.h"

#include <QSqlDatabase>
#include <QSqlQuery>

// Writes the number into SQLite's user_version over a named connection of its own; the inner block
// destroys the handle and query first, because removeDatabase() needs the connection unused.
bool setHistoryFormat(const QString &path, int format) {
    const QString connection = QStringLiteral("history format");
    bool done = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        done =
            db.open() && QSqlQuery(db).exec(QStringLiteral("PRAGMA user_version = %1").arg(format));
    }
    QSqlDatabase::removeDatabase(connection);
    return done;
}
