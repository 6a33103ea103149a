// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/central/shipmentbatch.h"

#include <map>
#include <optional>
#include <QDate>
#include <QSqlDatabase>

// A day of the office's history against the centre's rows of it, compared by the count
// and a digest of the events' identities, both sides computing it alike (the MD5 of
// "origin:seq" joined by ',' in the order of origin, then seq). A day that differs has
// the centre asked for the identities it holds of it, so only what it lacks is sent.
namespace daycheck {

struct Day {
    qint64 events = 0;
    QByteArray digest;
    bool operator==(const Day &) const = default;
};
using Days = std::map<QDate, Day>;

// The file's days from `from` on (all when null), over its rows up to `upToId`.
std::optional<Days> localDays(const QSqlDatabase &local, QDate from, qint64 upToId, QString &error);
// The centre's days of `office` from `from` to `to`.
std::optional<Days> centralDays(QSqlDatabase &central, const QString &office, QDate from, QDate to,
                                QString &error);
// The identities the centre holds of `office`'s `day`.
std::optional<QSet<ShipmentBatch::Identity>>
centralIdentities(QSqlDatabase &central, const QString &office, QDate day, QString &error);

} // namespace daycheck
