// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/decimalfield.h"

// Pads without cutting: 7 at width 3 gives two spaces and "7".
QByteArray decimalField(long long value, int width) {
    return QByteArray::number(value).rightJustified(width, ' ');
}
