// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/history/eventscsv.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

bool writeEventsCsv(const QSqlDatabase &db, QDate day, QTextStream &out, QString &error) {
    QSqlQuery query(db);
    // Row by row: a day's events are not kept twice.
    query.setForwardOnly(true);
    query.prepare(QStringLiteral(
        "SELECT e.at, e.kind, e.ticket, coalesce(e.queue, i.queue) + 1, e.counter + 1, "
        "e.ahead, e.sent, e.remaining, i.at FROM events e LEFT JOIN events i ON i.id = e.issue "
        "WHERE e.day = ? ORDER BY e.id"));
    query.addBindValue(day.toString(Qt::ISODate));
    if (!query.exec()) {
        error = query.lastError().text();
        return false;
    }
    // No field can hold a comma, a quote or a line break, so none needs quoting.
    out << "time,event,ticket,service,counter,ahead,sent,announcements_left,issued_at\n";
    QString line;
    while (query.next()) {
        line.clear();
        for (int column = 0; column < 9; ++column) {
            if (column > 0)
                line += QLatin1Char(',');
            const QVariant value = query.value(column);
            if (!value.isNull())
                line += value.toString();
        }
        line += QLatin1Char('\n');
        out << line;
    }
    return true;
}
