// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractTableModel>
#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QVector>

// A grid of text cells, the only store of an editable text table. Cells hold
// Windows-1250 bytes; the view shows and edits them as text. The first rows and columns
// can be fixed (titles and row labels, not editable, drawn like headers), and whole
// columns can be made unselectable or given flags of their own (read-only labels, cells
// that only show results).
class TextGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    TextGridModel(int columns, int rows, int fixedColumns, int fixedRows,
                  QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Across the top: the cells of the first fixed row, so that a view can show its
    // titles in a header whose section borders size the columns.
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    QByteArray cell(int column, int row) const;
    void setCell(int column, int row, const QByteArray &text);
    void setUnselectableColumn(int column);
    // The flags of the column's cells outside the fixed rows.
    void setColumnFlags(int column, Qt::ItemFlags flags);
    bool isFixed(int column, int row) const;

private:
    int columns;
    int rows;
    int fixedColumns;
    int fixedRows;
    QSet<int> unselectableColumns;
    QHash<int, Qt::ItemFlags> columnFlags;
    QVector<QByteArray> cells;
};
