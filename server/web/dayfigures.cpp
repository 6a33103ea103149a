// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/web/dayfigures.h"

#include "server/history/eventscsv.h"
#include "server/history/historydatabase.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

namespace {
const QString connectionName = QStringLiteral("web-history");

bool readIssuedPerHour(const QSqlDatabase &db, QDate day, std::array<int, 24> &perHour,
                       QString &error) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (query.prepare(QStringLiteral(
            "SELECT CAST(substr(at, 12, 2) AS INTEGER) AS hour, count(*) FROM events "
            "WHERE kind = 'issued' AND day = ? GROUP BY hour"))) {
        query.addBindValue(day.toString(Qt::ISODate));
        if (query.exec()) {
            while (query.next()) {
                const int hour = query.value(0).toInt();
                if (hour >= 0 && hour < int(perHour.size()))
                    perHour[hour] = query.value(1).toInt();
            }
            return true;
        }
    }
    error = query.lastError().text();
    return false;
}

// The first day with events; invalid when there is none (or it can't be read, and then
// the page only links to no earlier day).
QDate firstDayOf(const QSqlDatabase &db) {
    QSqlQuery query(db);
    if (query.exec(QStringLiteral("SELECT min(day) FROM events")) && query.next())
        return QDate::fromString(query.value(0).toString(), Qt::ISODate);
    return {};
}

// Runs `read` on a fresh read-only connection and closes it again, so the server's own
// connection and this one never share state.
template <typename Read> void withHistory(const QString &path, QString &error, Read read) {
    {
        const QSqlDatabase db = historydatabase::open(path, connectionName, true, error);
        if (db.isOpen())
            read(db);
    }
    historydatabase::close(connectionName);
}
} // namespace

DayFigures readDayFigures(const QString &historyPath, QDate day, QDate today) {
    DayFigures figures;
    figures.day = day;
    figures.today = today;
    withHistory(historyPath, figures.error, [&](const QSqlDatabase &db) {
        std::optional<DayReport> report = readDayReport(db, day, today, figures.error);
        if (report && readIssuedPerHour(db, day, figures.issuedPerHour, figures.error)) {
            figures.firstDay = firstDayOf(db);
            figures.report = std::move(report);
        }
    });
    return figures;
}

std::optional<QByteArray> readEventsCsv(const QString &historyPath, QDate day, QString &error) {
    std::optional<QByteArray> csv;
    withHistory(historyPath, error, [&](const QSqlDatabase &db) {
        QByteArray bytes;
        QTextStream out(&bytes);
        if (writeEventsCsv(db, day, out, error)) {
            out.flush();
            csv = bytes;
        }
    });
    return csv;
}
