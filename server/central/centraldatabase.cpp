// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/central/centraldatabase.h"

#include "server/central/connectioninfo.h"
#include "server/central/stallwatch.h"

#include <QSqlError>
#include <QSqlQuery>

namespace centraldatabase {

// Opens the city's database in two steps: the driver connects, then checkVersion() compares the
// schema's version with schemaVersion, and only an exact match leaves the connection open.
// Failures of either step become one line of text through the two reason() overloads. This one
// takes the database's own text and falls back on Qt's combined text when there is none.
QString reason(const QSqlError &error) {
    return reason(error.databaseText().isEmpty() ? error.text() : error.databaseText());
}

QString reason(const QString &message) {
    // libpq's messages run over several lines, and Qt may add an empty "()".
    QString text = message.simplified();
    if (text.endsWith(QStringLiteral(" ()")))
        text.chop(3);
    return text;
}

namespace {

bool checkVersion(QSqlDatabase &db, QString &error) {
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT max(version) FROM calling.schema_version")) ||
        !query.next()) {
        error =
            QStringLiteral("no central schema in the database (%1)").arg(reason(query.lastError()));
        return false;
    }
    // max() over an empty table still gives a row, holding NULL, which toInt() turns into 0. That
    // must be tested before "older than this program", or a schema without a version would be
    // reported as version 0.
    const int found = query.value(0).toInt();
    if (found > schemaVersion) {
        error = QStringLiteral("the central schema is version %1, newer than this program "
                               "knows (%2): nothing is shipped until the program is updated")
                    .arg(found)
                    .arg(schemaVersion);
        return false;
    }
    if (found < 1) {
        error = QStringLiteral("the central schema has no version");
        return false;
    }
    if (found < schemaVersion) {
        error = QStringLiteral("the central schema is version %1, older than this program "
                               "ships into (%2): the city's DBA runs central-schema.sql again "
                               "to bring it up")
                    .arg(found)
                    .arg(schemaVersion);
        return false;
    }
    return true;
}
} // namespace

QSqlDatabase open(const ConnectionInfo &info, const QString &connectionName,
                  const CentralTimes &times, StallWatch &watch, QString &error) {
    QSqlDatabase db = info.addDatabase(connectionName, times);
    if (!db.open()) {
        error = reason(db.lastError());
        return db;
    }
    // The inner block ends this watch before the connection is closed or handed back; the caller
    // arms the watch anew for its own queries.
    bool checked = false;
    {
        const StallWatch::Armed armed(watch, db);
        checked = checkVersion(db, error);
    }
    if (!checked)
        db.close();
    return db;
}

} // namespace centraldatabase
