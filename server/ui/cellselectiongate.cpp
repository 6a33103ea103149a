// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/ui/cellselectiongate.h"

CellSelectionGate::CellSelectionGate(QAbstractItemModel *model, MaySelect maySelect,
                                     QObject *parent)
    : QItemSelectionModel(model, parent), maySelect(std::move(maySelect)) {}

void CellSelectionGate::setCurrentIndex(const QModelIndex &index,
                                        QItemSelectionModel::SelectionFlags command) {
    if (index.isValid() && !maySelect(index))
        return;
    QItemSelectionModel::setCurrentIndex(index, command);
}

void CellSelectionGate::select(const QItemSelection &selection,
                               QItemSelectionModel::SelectionFlags command) {
    // A click on a refused cell still asks to select what it can of it, which is nothing;
    // that would only clear the previous selection.
    if ((command & QItemSelectionModel::Select) && selection.indexes().isEmpty())
        return;
    QItemSelectionModel::select(selection, command);
}

void CellSelectionGate::placeAt(const QModelIndex &index) {
    QItemSelectionModel::setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}
