// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/bus/devicemessages.h"

#include <QByteArray>
#include <QString>

// A ticket for an ordinary receipt printer, in ESC/POS: the printer reset, the code page
// (PC852, Latin-2, table 18 of the ESC t command, which the 58 and 80 mm printers carry
// for Central Europe), the three header lines, the number large, the button's two texts,
// the date and time, the customers ahead, the QR code of the ticket's phone page (the
// printer's own QR command; none when `phonePage` is empty), the feed and the cut.
namespace escpos {
// ESC t's number for PC852.
constexpr quint8 codePage852 = 18;

// The text in PC852; a letter it lacks becomes "?".
QByteArray toPc852(const QString &text);

QByteArray ticket(const TicketLayout &layout, const QString &phonePage);
} // namespace escpos
