// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QStringList>

// The voice codes typed into the cells of the test page's "Hangadat:" row, left to
// right, ended by 0xFF. A cell counts when it holds a whole number: decimal with an
// optional sign, or hexadecimal after "$" or "0x", blanks allowed in front; it gives
// the number's low 8 bits. Empty cells and cells with anything else are skipped and
// leave no gap, so the result is 1 to 33 bytes for the 32 cells.
QByteArray getvoicedata(const QStringList &cells);
