// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Events of the history file on their way to the city's database: read from the file
// after a given id, in id order, and sent in one transaction that the centre's key
// (office, file identity, id) makes safe to repeat: a row already there is passed by.
// The rows go as one array per column, so the statement stays the same whatever the
// batch's size.
class ShipmentBatch {
public:
    // Reads up to `limit` events with ids above `afterId`; false with `error` when the
    // file can't be read.
    bool read(const QSqlDatabase &local, qint64 afterId, int limit, QString &error);
    // Sends the batch; false with `error` when the centre did not take it.
    bool send(QSqlDatabase &central, const QString &office, const QString &file,
              QString &error) const;

    int size() const { return rows; }
    // The highest id read, the resume point once sent (rows the centre could not take,
    // with a date or time that is not one, are counted in skipped()).
    qint64 lastId() const { return last; }
    int skipped() const { return unreadable; }

private:
    QStringList columns;
    int rows = 0;
    int unreadable = 0;
    qint64 last = 0;
};
