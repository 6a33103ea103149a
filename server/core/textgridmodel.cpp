// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/core/textgridmodel.h"

#include "common/codepage.h"

// Keeps the cells in one flat array, row after row, and converts between code page bytes and text
// only where the view reads or edits: data and headerData decode, setData encodes. Edits end in
// setCell like the program's own writes, so both notify the view the same way. The fixed area is
// closed to setData but not to setCell, which is how titles and labels are filled in.
TextGridModel::TextGridModel(int columns, int rows, int fixedColumns, int fixedRows,
                             QObject *parent)
    : QAbstractTableModel(parent), columns(columns), rows(rows), fixedColumns(fixedColumns),
      fixedRows(fixedRows), cells(columns * rows) {}

int TextGridModel::rowCount(const QModelIndex &parent) const {
    // A valid parent is a cell, and the cells of a table have no children.
    return parent.isValid() ? 0 : rows;
}

int TextGridModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : columns;
}

QVariant TextGridModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return fromCodepage(cell(index.column(), index.row()));
    return {};
}

bool TextGridModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    if (!index.isValid() || role != Qt::EditRole || isFixed(index.column(), index.row()))
        return false;
    setCell(index.column(), index.row(), toCodepage(value.toString()));
    return true;
}

Qt::ItemFlags TextGridModel::flags(const QModelIndex &index) const {
    // Tested first, so an unselectable column stays inert in its fixed rows too and ignores flags
    // of its own.
    if (!index.isValid() || unselectableColumns.contains(index.column()))
        return Qt::NoItemFlags;
    if (isFixed(index.column(), index.row()))
        return Qt::ItemIsEnabled;
    // The column's own flags replace the default set; they are not added to it.
    if (const auto own = columnFlags.constFind(index.column()); own != columnFlags.constEnd())
        return *own;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

QVariant TextGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && fixedRows > 0)
        return fromCodepage(cell(section, 0));
    return {};
}

QByteArray TextGridModel::cell(int column, int row) const {
    if (column < 0 || column >= columns || row < 0 || row >= rows)
        return {};
    // In a grid of 3 columns, column 2 of row 3 is element 3 * 3 + 2 = 11.
    return cells[row * columns + column];
}

void TextGridModel::setCell(int column, int row, const QByteArray &text) {
    if (column < 0 || column >= columns || row < 0 || row >= rows)
        return;
    cells[row * columns + column] = text;
    const QModelIndex changed = index(row, column);
    Q_EMIT dataChanged(changed, changed);
    // The header takes its titles from row 0 and is not refreshed by dataChanged, so it needs its
    // own signal.
    if (row == 0 && fixedRows > 0)
        Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}

void TextGridModel::setUnselectableColumn(int column) {
    unselectableColumns.insert(column);
}

void TextGridModel::setColumnFlags(int column, Qt::ItemFlags flags) {
    columnFlags.insert(column, flags);
}

bool TextGridModel::isFixed(int column, int row) const {
    return column < fixedColumns || row < fixedRows;
}
