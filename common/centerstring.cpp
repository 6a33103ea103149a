// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/centerstring.h"

// Widths count bytes: five bytes in a field of eight get one space before and two after.
QByteArray centerstring(const QByteArray &text, int width) {
    if (text.size() >= width)
        return text;
    const qsizetype front = (width - text.size()) / 2;
    const qsizetype back = width - text.size() - front;
    return QByteArray(front, ' ') + text + QByteArray(back, ' ');
}
