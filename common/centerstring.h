// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

// Centres `text` in a field of `width` spaces: the smaller half of the padding goes in
// front. A text at least as wide as the field comes back unchanged.
QByteArray centerstring(const QByteArray &text, int width);
