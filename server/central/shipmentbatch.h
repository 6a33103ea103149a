// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QPair>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Events of the history file on their way to the city's database, each with its identity
// (origin, seq) and its ticket's (the identity of the ticket's issued event, found in the
// file by its row link): read from the file in row order, and sent as one statement in
// one round trip, a transaction of its own that the centre's key (office, origin, seq)
// makes safe to repeat: a row already there is passed by. The rows go as one array per
// column, so the statement stays the same whatever the batch's size.
class ShipmentBatch {
public:
    // An event's identity: its origin and its place in the office's sequence.
    using Identity = QPair<QString, qint64>;

    // Reads up to `limit` events with row ids above `afterId`; false with `error` when
    // the file can't be read.
    bool readAfter(const QSqlDatabase &local, qint64 afterId, int limit, QString &error);
    // Reads up to `limit` events of `day` with row ids above `afterId` and up to `upToId`
    // whose identities are not in `present`.
    bool readDay(const QSqlDatabase &local, QDate day, qint64 afterId, qint64 upToId,
                 const QSet<Identity> &present, int limit, QString &error);
    // Sends the batch; false with `error` when the centre did not take it.
    bool send(QSqlDatabase &central, const QString &office, QString &error) const;

    int size() const { return rows; }
    // The highest row id read (rows the centre could not take, with a date or time that
    // is not one, are counted in skipped()), and the identity of that row.
    qint64 lastId() const { return last; }
    Identity lastIdentity() const { return lastUid; }
    int skipped() const { return unreadable; }

private:
    bool read(const QSqlDatabase &local, const QString &where, const QVariantList &values,
              qint64 afterId, const QSet<Identity> &present, int limit, QString &error);

    QStringList columns;
    int rows = 0;
    int unreadable = 0;
    qint64 last = 0;
    Identity lastUid;
};
