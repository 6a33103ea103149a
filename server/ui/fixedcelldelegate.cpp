// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/ui/fixedcelldelegate.h"

#include "server/core/textgridmodel.h"

#include <QPalette>

// Fills in the standard style first, then swaps the background for the palette's button brush
// where a TextGridModel reports the cell fixed; other models keep the standard look.
void FixedCellDelegate::initStyleOption(QStyleOptionViewItem *option,
                                        const QModelIndex &index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    const auto *grid = qobject_cast<const TextGridModel *>(index.model());
    if (grid && grid->isFixed(index.column(), index.row()))
        option->backgroundBrush = option->palette.brush(QPalette::Button);
}
