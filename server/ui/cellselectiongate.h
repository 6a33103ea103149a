// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <QItemSelectionModel>

// Asks before a grid's current cell changes, as the old grids' cell-selection event
// did: the question runs for every cell the operator moves to by mouse or keyboard, and
// a refused cell leaves the previous cell current and selected.
class CellSelectionGate : public QItemSelectionModel {
    Q_OBJECT
public:
    using MaySelect = std::function<bool(const QModelIndex &)>;

    CellSelectionGate(QAbstractItemModel *model, MaySelect maySelect, QObject *parent = nullptr);

    void setCurrentIndex(const QModelIndex &index,
                         QItemSelectionModel::SelectionFlags command) override;
    void select(const QItemSelection &selection,
                QItemSelectionModel::SelectionFlags command) override;
    using QItemSelectionModel::select;

    // Makes a cell current without asking, for the grid's starting cell.
    void placeAt(const QModelIndex &index);

private:
    MaySelect maySelect;
};
