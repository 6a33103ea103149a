// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/kiosk/escposstatus.h"

#include <QStringList>

namespace {
// Every status byte has bit 1 and bit 4 set, bit 0 and bit 7 clear.
bool isStatusByte(quint8 b) {
    // The mask keeps only the four fixed bits: 0x72 passes, since 0x72 & 0x93 is 0x12, while 0x00
    // fails.
    return (b & 0x93) == 0x12;
}
} // namespace

QByteArray escpos::statusQuery() {
    // The order of the queries decides which reply byte readStatus() takes for which state.
    return QByteArray::fromHex("100401100402100403100404");
}

quint8 escpos::PrinterFault::prnstatus() const {
    // An open cover and the offline state share bit 2, so paper out with either gives 0x05.
    return quint8((paperOut ? 0x01 : 0) | (overheated ? 0x02 : 0) |
                  (coverOpen || offline ? 0x04 : 0) | (cutterJammed ? 0x08 : 0));
}

QString escpos::PrinterFault::text() const {
    QStringList parts;
    if (paperOut)
        parts << QStringLiteral("kifogyott a papír");
    if (coverOpen)
        parts << QStringLiteral("nyitva a fedele");
    if (cutterJammed)
        parts << QStringLiteral("elakadt a vágó");
    if (overheated)
        parts << QStringLiteral("túlmelegedett");
    if (offline)
        parts << QStringLiteral("nem üzemkész vagy nem érhető el");
    return parts.join(QStringLiteral(", "));
}

std::optional<escpos::PrinterFault> escpos::readStatus(const QByteArray &reply) {
    // Bytes are told apart by position alone, so a short or long reply is refused whole.
    if (reply.size() != statusReplyBytes)
        return std::nullopt;
    for (const char b : reply)
        if (!isStatusByte(quint8(b)))
            return std::nullopt;
    const auto printer = quint8(reply[0]);
    const auto offlineCause = quint8(reply[1]);
    const auto errorCause = quint8(reply[2]);
    const auto paperSensor = quint8(reply[3]);
    // The printer's offline bit counts only when no named cause explains it: replies 1A 16 12 12
    // give coverOpen alone, 1A 12 12 12 give offline.
    PrinterFault fault;
    // Either source is enough: a sensor byte of 0x72 or an offline cause of 0x32 sets it.
    fault.paperOut = (paperSensor & 0x60) != 0 || (offlineCause & 0x20) != 0;
    fault.coverOpen = (offlineCause & 0x04) != 0;
    fault.cutterJammed = (errorCause & 0x08) != 0;
    fault.overheated = (errorCause & 0x40) != 0;
    // Offline for none of the reasons above: an error that does not clear by itself.
    fault.offline =
        (errorCause & 0x20) != 0 || ((printer & 0x08) != 0 && !fault.paperOut && !fault.coverOpen &&
                                     !fault.cutterJammed && !fault.overheated);
    return fault;
}
