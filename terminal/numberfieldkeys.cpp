// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/numberfieldkeys.h"

#include <Qt>

// Backspace, Return and Enter are matched by code, because the text they type isn't printable.
bool keyChecksNumberField(int key, const QString &text) {
    if (key == Qt::Key_Backspace || key == Qt::Key_Return || key == Qt::Key_Enter)
        return true;
    return !text.isEmpty() && text.front().isPrint();
}
