// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// The waiting-room board: the last calls in large type, the newest highlighted, and the
// waiting count of each service. It holds no data of its own: its script opens the
// event stream (/events), draws every state it gets with text nodes only, and reconnects
// by itself when the stream is cut. It fits a 1920x1080 screen and a phone. Beside the
// waiting counts it shows the QR code of `ticketPage`, the phone page's address, with the
// address written under it; without a code (/qr.svg answers 404) that corner stays hidden.
QByteArray boardPage(const QString &ticketPage);
