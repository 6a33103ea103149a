// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// The QR code of `text` (its UTF-8 bytes, error correction level M; readers take only
// ASCII the same everywhere, which is all an address holds) as a standalone SVG
// image: one module is one unit of the view box, with a white quiet zone of 4 modules
// around the symbol, the dark modules one path of unit squares, drawn with crisp edges so
// that a scaled code stays sharp. Empty when the text is empty, holds a NUL character or
// is too long for a QR code.
QByteArray qrSvg(const QString &text);
