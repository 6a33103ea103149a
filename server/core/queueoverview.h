// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <QAbstractTableModel>
#include <QString>

class Queues;
class TextTables;

// What the operator's queue view shows, read from the queues and never written to them:
// one row per queue and its counter (queue n is served by counter n), with the service's
// ticket text, how many wait, the waiting tickets oldest first and the calls pending at
// the counter. refresh() reads the queues again; only the cells that changed are told.
class QueueOverview : public QAbstractTableModel {
    Q_OBJECT
public:
    QueueOverview(const Queues &queues, const TextTables &texts, QObject *parent = nullptr);

    enum Column { Service, Waiting, Tickets, Calls };
    static constexpr int columns = 4;
    // More waiting tickets than this are summed up after the first ones.
    static constexpr int shownTickets = 30;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

public Q_SLOTS:
    void refresh();

private:
    using Row = std::array<QString, columns>;
    Row readRow(quint8 queue) const;

    const Queues &queues;
    const TextTables &texts;
    std::array<Row, 8> rows;
};
