// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/central/shipmentbatch.h"

#include "server/central/centraldatabase.h"
#include "server/central/libpqconnection.h"
#include "server/history/historydatabase.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <vector>

namespace {
// The centre's columns in the order the statement takes them, with the type of each; the
// file's SELECT gives them in this order after the row id.
const QStringList names{
    QStringLiteral("origin"),    QStringLiteral("seq"),      QStringLiteral("issue_origin"),
    QStringLiteral("issue_seq"), QStringLiteral("day"),      QStringLiteral("at"),
    QStringLiteral("ms"),        QStringLiteral("kind"),     QStringLiteral("ticket"),
    QStringLiteral("queue"),     QStringLiteral("counter"),  QStringLiteral("ahead"),
    QStringLiteral("sent"),      QStringLiteral("remaining")};
const QStringList types{
    QStringLiteral("text"),    QStringLiteral("bigint"),  QStringLiteral("text"),
    QStringLiteral("bigint"),  QStringLiteral("date"),    QStringLiteral("timestamp"),
    QStringLiteral("bigint"),  QStringLiteral("text"),    QStringLiteral("integer"),
    QStringLiteral("integer"), QStringLiteral("integer"), QStringLiteral("integer"),
    QStringLiteral("integer"), QStringLiteral("integer")};
// Positions in `names`.
constexpr int originColumn = 0;
constexpr int seqColumn = 1;
constexpr int issueOriginColumn = 2;
constexpr int issueSeqColumn = 3;
constexpr int dayColumn = 4;
constexpr int atColumn = 5;
constexpr int kindColumn = 7;

const QString timeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");

bool isText(int column) {
    return column == originColumn || column == issueOriginColumn || column == dayColumn ||
           column == atColumn || column == kindColumn;
}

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

// The value of centre column `column` in a row of the file's SELECT (the row id first).
QVariant valueOf(const QSqlQuery &query, int column) {
    // A file of the earlier format names the issue's origin even without an issue.
    if (column == issueOriginColumn && query.value(1 + issueSeqColumn).isNull())
        return {};
    return query.value(1 + column);
}

// Whether the centre can take the row's date and time.
bool readable(const QSqlQuery &query) {
    return QDate::fromString(valueOf(query, dayColumn).toString(), Qt::ISODate).isValid() &&
           QDateTime::fromString(valueOf(query, atColumn).toString(), timeFormat).isValid();
}

// The file's SELECT of every column the centre takes, after the row id.
QString selection(const QSqlDatabase &local) {
    const int format = historydatabase::formatOf(local);
    return QStringLiteral("SELECT e.id, %1, %2, e.day, e.at, e.ms, e.kind, e.ticket, e.queue, "
                          "e.counter, e.ahead, e.sent, e.remaining FROM events e "
                          "LEFT JOIN events i ON i.id = e.issue")
        .arg(historydatabase::identityColumns(local, format, QStringLiteral("e")),
             historydatabase::identityColumns(local, format, QStringLiteral("i")));
}
} // namespace

bool ShipmentBatch::readAfter(const QSqlDatabase &local, qint64 afterId, int limit,
                              QString &error) {
    return read(local, QStringLiteral("e.id > ?"), {afterId}, afterId, {}, limit, error);
}

bool ShipmentBatch::readDay(const QSqlDatabase &local, QDate day, qint64 afterId, qint64 upToId,
                            const QSet<Identity> &present, int limit, QString &error) {
    return read(local, QStringLiteral("e.day = ? AND e.id > ? AND e.id <= ?"),
                {day.toString(Qt::ISODate), afterId, upToId}, afterId, present, limit, error);
}

bool ShipmentBatch::read(const QSqlDatabase &local, const QString &where,
                         const QVariantList &values, qint64 afterId, const QSet<Identity> &present,
                         int limit, QString &error) {
    QList<QStringList> elements(names.size());
    rows = 0;
    unreadable = 0;
    last = afterId;
    QSqlQuery query(local);
    query.setForwardOnly(true);
    query.prepare(selection(local) + QStringLiteral(" WHERE ") + where +
                  QStringLiteral(" ORDER BY e.id"));
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        error = query.lastError().text();
        return false;
    }
    while (rows + unreadable < limit && query.next()) {
        last = query.value(0).toLongLong();
        lastUid = {valueOf(query, originColumn).toString(), valueOf(query, seqColumn).toLongLong()};
        if (present.contains(lastUid))
            continue;
        if (!readable(query)) {
            ++unreadable;
            continue;
        }
        for (int column = 0; column < names.size(); ++column)
            elements[column] << element(valueOf(query, column), isText(column));
        ++rows;
    }
    columns.clear();
    for (const QStringList &column : elements)
        columns << QLatin1Char('{') + column.join(QLatin1Char(',')) + QLatin1Char('}');
    return true;
}

bool ShipmentBatch::send(QSqlDatabase &central, const QString &office, QString &error) const {
    if (rows == 0)
        return true;
    PGconn *connection = libpqConnectionOf(central);
    // Outside a transaction the statement is a transaction of its own, committed before
    // the centre answers. Inside one left open it would only be committed later, or never.
    if (!connection || PQtransactionStatus(connection) != PQTRANS_IDLE) {
        error = QStringLiteral("the connection to the central database is not ready for a "
                               "statement");
        return false;
    }
    QStringList arrays;
    for (int column = 0; column < types.size(); ++column)
        arrays << QStringLiteral("CAST($%1 AS %2[])").arg(column + 2).arg(types[column]);
    const QByteArray statement =
        QStringLiteral("INSERT INTO calling.events (office, %1) SELECT CAST($1 AS text), * "
                       "FROM unnest(%2) ON CONFLICT DO NOTHING")
            .arg(names.join(QLatin1Char(',')), arrays.join(QLatin1Char(',')))
            .toUtf8();
    // The parameters go beside the statement, never into its text: one statement, one
    // round trip, instead of a transaction around a prepared statement.
    QList<QByteArray> values{office.toUtf8()};
    for (const QString &column : columns)
        values << column.toUtf8();
    std::vector<const char *> pointers;
    for (const QByteArray &value : values)
        pointers.push_back(value.constData());
    PGresult *result = PQexecParams(connection, statement.constData(), int(pointers.size()),
                                    nullptr, pointers.data(), nullptr, nullptr, 0);
    const bool sent = result && PQresultStatus(result) == PGRES_COMMAND_OK;
    if (!sent)
        error = centraldatabase::reason(
            QString::fromUtf8(result ? PQresultErrorMessage(result) : PQerrorMessage(connection)));
    PQclear(result);
    return sent;
}
