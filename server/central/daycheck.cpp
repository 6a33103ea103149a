// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/central/daycheck.h"

#include "server/central/centraldatabase.h"
#include "server/history/historydatabase.h"

#include <QCryptographicHash>
#include <QSqlError>
#include <QSqlQuery>

namespace daycheck {

// Computes for each day a count and a digest of event identities, in the office's file and at the
// centre, so that equal days can be recognised without sending their rows. localDays() hashes row
// by row as the days go by in order, while centralDays() leaves the same sum to the server;
// separator, order and hex form must stay alike in both, or equal days would seem to differ.
// centralIdentities() then lists what the centre holds of one day.
std::optional<Days> localDays(const QSqlDatabase &local, QDate from, qint64 upToId,
                              QString &error) {
    QSqlQuery query(local);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT e.day, %1 FROM events e WHERE e.id <= ? AND e.day >= ? "
                                 "ORDER BY e.day, 2, 3")
                      .arg(historydatabase::identityColumns(local, historydatabase::formatOf(local),
                                                            QStringLiteral("e"))));
    query.addBindValue(upToId);
    // Every day when no first one is given: the dates are ISO texts.
    query.addBindValue(from.isValid() ? from.toString(Qt::ISODate) : QStringLiteral("0000-01-01"));
    if (!query.exec()) {
        error = query.lastError().text();
        return std::nullopt;
    }
    Days days;
    QDate day;
    QCryptographicHash hash(QCryptographicHash::Md5);
    const auto finish = [&] {
        // The first call comes before there is a day and only resets the hash. The hex text is
        // lower case, as PostgreSQL's md5() writes it.
        if (day.isValid())
            days[day].digest = hash.result().toHex();
        hash.reset();
    };
    while (query.next()) {
        const QDate rowDay = QDate::fromString(query.value(0).toString(), Qt::ISODate);
        // A row whose date can't be read counts in neither the number nor the digest.
        if (!rowDay.isValid())
            continue;
        // The comma goes only between events of one day: seq 1 and 2 of origin A are hashed as
        // "A:1,A:2".
        if (rowDay != day) {
            finish();
            day = rowDay;
        } else
            hash.addData(QByteArrayView(","));
        hash.addData(
            (query.value(1).toString() + QLatin1Char(':') + query.value(2).toString()).toLatin1());
        ++days[day].events;
    }
    // No later row follows the last day to close it, so it is closed here.
    finish();
    return days;
}

std::optional<Days> centralDays(QSqlDatabase &central, const QString &office, QDate from, QDate to,
                                QString &error) {
    QSqlQuery query(central);
    query.setForwardOnly(true);
    // COLLATE "C" orders origins by their bytes; under the database's own collation the order, and
    // with it the digest, could depend on its locale.
    query.prepare(QStringLiteral(
        "SELECT CAST(day AS text), count(*), md5(string_agg(origin || ':' || seq, ',' ORDER BY "
        "origin COLLATE \"C\", seq)) FROM calling.events WHERE office = ? AND day BETWEEN "
        "CAST(? AS date) AND CAST(? AS date) GROUP BY day"));
    query.addBindValue(office);
    query.addBindValue(from.toString(Qt::ISODate));
    query.addBindValue(to.toString(Qt::ISODate));
    if (!query.exec()) {
        error = centraldatabase::reason(query.lastError());
        return std::nullopt;
    }
    // A day without rows has no entry at all, rather than one with a count of 0.
    Days days;
    while (query.next())
        days[QDate::fromString(query.value(0).toString(), Qt::ISODate)] = {
            query.value(1).toLongLong(), query.value(2).toByteArray()};
    return days;
}

std::optional<QSet<ShipmentBatch::Identity>>
centralIdentities(QSqlDatabase &central, const QString &office, QDate day, QString &error) {
    QSqlQuery query(central);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT origin, seq FROM calling.events WHERE office = ? AND "
                                 "day = CAST(? AS date)"));
    query.addBindValue(office);
    query.addBindValue(day.toString(Qt::ISODate));
    if (!query.exec()) {
        error = centraldatabase::reason(query.lastError());
        return std::nullopt;
    }
    // Same identity type as the `present` set of ShipmentBatch::readDay(), which skips the rows
    // found in it.
    QSet<ShipmentBatch::Identity> present;
    while (query.next())
        present.insert({query.value(0).toString(), query.value(1).toLongLong()});
    return present;
}

} // namespace daycheck
