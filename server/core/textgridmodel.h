#pragma once

#include <QAbstractTableModel>
#include <QByteArray>
#include <QSet>
#include <QVector>

// A grid of text cells, the only store of an editable text table. Cells hold
// Windows-1250 bytes; the view shows and edits them as text. The first rows and columns
// can be fixed (titles and row labels, not editable, drawn like headers), and whole
// columns can be made unselectable.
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

    QByteArray cell(int column, int row) const;
    void setCell(int column, int row, const QByteArray &text);
    void setUnselectableColumn(int column);
    bool isFixed(int column, int row) const;

private:
    int columns;
    int rows;
    int fixedColumns;
    int fixedRows;
    QSet<int> unselectableColumns;
    QVector<QByteArray> cells;
};
