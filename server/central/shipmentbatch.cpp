// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/central/shipmentbatch.h"

#include "server/central/centraldatabase.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>

namespace {
// The history's columns in the order the statement takes them, with the type of each.
const QStringList names{
    QStringLiteral("id"),     QStringLiteral("run"),   QStringLiteral("day"),
    QStringLiteral("at"),     QStringLiteral("ms"),    QStringLiteral("kind"),
    QStringLiteral("ticket"), QStringLiteral("queue"), QStringLiteral("counter"),
    QStringLiteral("ahead"),  QStringLiteral("sent"),  QStringLiteral("remaining"),
    QStringLiteral("issue")};
const QStringList types{
    QStringLiteral("bigint"),    QStringLiteral("bigint"),  QStringLiteral("date"),
    QStringLiteral("timestamp"), QStringLiteral("bigint"),  QStringLiteral("text"),
    QStringLiteral("integer"),   QStringLiteral("integer"), QStringLiteral("integer"),
    QStringLiteral("integer"),   QStringLiteral("integer"), QStringLiteral("integer"),
    QStringLiteral("bigint")};
constexpr int dayColumn = 2;
constexpr int atColumn = 3;
constexpr int kindColumn = 5;

const QString timeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");

// An element of an array literal: numbers as numbers, texts quoted, NULL for none.
QString element(const QVariant &value, bool text) {
    if (value.isNull())
        return QStringLiteral("NULL");
    if (!text)
        return QString::number(value.toLongLong());
    QString escaped = value.toString();
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// Whether the centre can take the row's date and time.
bool readable(const QSqlQuery &query) {
    return QDate::fromString(query.value(dayColumn).toString(), Qt::ISODate).isValid() &&
           QDateTime::fromString(query.value(atColumn).toString(), timeFormat).isValid();
}
} // namespace

bool ShipmentBatch::read(const QSqlDatabase &local, qint64 afterId, int limit, QString &error) {
    QList<QStringList> elements(names.size());
    rows = 0;
    unreadable = 0;
    last = afterId;
    QSqlQuery query(local);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT %1 FROM events WHERE id > ? ORDER BY id LIMIT ?")
                      .arg(names.join(QLatin1Char(','))));
    query.addBindValue(afterId);
    query.addBindValue(limit);
    if (!query.exec()) {
        error = query.lastError().text();
        return false;
    }
    while (query.next()) {
        last = query.value(0).toLongLong();
        if (!readable(query)) {
            ++unreadable;
            continue;
        }
        for (int column = 0; column < names.size(); ++column) {
            const bool text = column == dayColumn || column == atColumn || column == kindColumn;
            elements[column] << element(query.value(column), text);
        }
        ++rows;
    }
    columns.clear();
    for (const QStringList &column : elements)
        columns << QLatin1Char('{') + column.join(QLatin1Char(',')) + QLatin1Char('}');
    return true;
}

bool ShipmentBatch::send(QSqlDatabase &central, const QString &office, const QString &file,
                         QString &error) const {
    if (rows == 0)
        return true;
    QStringList arrays;
    for (const QString &type : types)
        arrays << QStringLiteral("CAST(? AS %1[])").arg(type);
    QSqlQuery insert(central);
    const bool sent =
        central.transaction() &&
        insert.prepare(QStringLiteral("INSERT INTO calling.events (office, file, %1) "
                                      "SELECT ?, ?, * FROM unnest(%2) ON CONFLICT DO NOTHING")
                           .arg(names.join(QLatin1Char(',')), arrays.join(QLatin1Char(',')))) &&
        [&] {
            insert.addBindValue(office);
            insert.addBindValue(file);
            for (const QString &column : columns)
                insert.addBindValue(column);
            return insert.exec();
        }() &&
        central.commit();
    if (sent)
        return true;
    error = centraldatabase::reason(insert.lastError().isValid() ? insert.lastError()
                                                                 : central.lastError());
    if (central.isOpen())
        central.rollback();
    return false;
}
