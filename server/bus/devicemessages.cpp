// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/bus/devicemessages.h"

#include "common/centerstring.h"
#include "common/decimalfield.h"
#include "server/core/serversettings.h"
#include "server/core/texttables.h"
#include "server/voice/announcementcodes.h"

#include <QDateTime>
#include <QLocale>
#include <stdexcept>

namespace {

// Builds the frames for the display and printer units and decodes a printer's reply byte. The
// builders join their fields without separators and pass them to frameOf, which puts the header
// and length byte in front; the checksum is not part of their result. For a button press, the
// queue's answer goes through ticketFields into issuedTicketLayout, and ticketMessage turns that
// layout into bytes. No state is kept between calls.
constexpr int textLineWidth = 20;
constexpr int dateTimeWidth = 18;
constexpr quint16 fullQueueMark = 0xFFFF;
constexpr quint16 highestTicket = 1000;
constexpr quint16 mostWaitingShown = 100;

} // namespace

QByteArray frameOf(const QByteArray &header, const QByteArray &payload) {
    // Checked before the size is narrowed to one byte: 256 would wrap to a length byte of 0.
    if (payload.size() > 255)
        throw std::length_error("A device message can carry at most 255 bytes, this one has " +
                                std::to_string(payload.size()));
    return header + char(quint8(payload.size())) + payload;
}

quint8 frameChecksum(const QByteArray &frame) {
    quint8 sum = 0;
    for (const char byte : frame)
        sum = quint8(sum + quint8(byte));
    // The cast turns 256 into 0 when the sum is 0. In the status request the header adds up to 664
    // and the length byte adds 0; 664 modulo 256 is 152, so the checksum is 104.
    return quint8(256 - sum);
}

QByteArray withChecksum(const QByteArray &frame) {
    return frame + char(frameChecksum(frame));
}

QByteArray textLine(const QByteArray &text) {
    return centerstring(text, textLineWidth).left(textLineWidth);
}

QByteArray dateTimeField(const QDateTime &moment) {
    // The pattern gives 10 + 3 + 5 = 18 characters, and the C locale keeps them independent of the
    // system's regional settings.
    return QLocale::c()
        .toString(moment, QStringLiteral("yyyy-MM-dd   HH:mm"))
        .toLatin1()
        .left(dateTimeWidth);
}

TicketFields ticketFields(quint32 queued) {
    const quint16 ticket = quint16(queued & 0xFFFF);
    const quint16 waiting = quint16(queued >> 16);
    static_assert(fullQueueMark > highestTicket);
    // The assertion above guarantees that the full-queue mark lands in this branch. 0x00030007
    // passes it as ticket 7 with 3 waiting.
    if (ticket > highestTicket)
        return {QByteArrayLiteral("???"), QByteArrayLiteral("??")};
    return {decimalField(ticket, 3),
            waiting > mostWaitingShown ? QByteArrayLiteral("--") : decimalField(waiting, 2)};
}

QByteArray displayCallMessage(const QByteArray &ticketField, const QByteArray &counterField,
                              quint8 volume, const QByteArray &announcement) {
    return frameOf(displayCallHeader, ticketField + counterField + char(volume) + announcement);
}

namespace {
struct CallFields {
    QByteArray ticket;
    QByteArray counter;
};

// Shared by the message and its announcement, so the number shown and the number spoken come from
// the same fields.
CallFields callFields(quint16 ticket, int counterIndex) {
    return {decimalField(ticket, 3), decimalField(counterIndex + 1, 1)};
}
} // namespace

QByteArray displayCallMessage(quint16 ticket, int counterIndex, quint8 volume) {
    const CallFields fields = callFields(ticket, counterIndex);
    return displayCallMessage(fields.ticket, fields.counter, volume,
                              displayCallAnnouncement(ticket, counterIndex));
}

QByteArray displayCallAnnouncement(quint16 ticket, int counterIndex) {
    const CallFields fields = callFields(ticket, counterIndex);
    return setupvoice(fields.ticket, fields.counter);
}

QByteArray ticketMessage(const TicketLayout &layout) {
    QByteArray payload = layout.ticket + layout.button + char(layout.volume) + char(layout.cut);
    for (const QByteArray &line : layout.headerLines)
        payload += textLine(line);
    for (const QByteArray &line : layout.buttonTexts)
        payload += textLine(line);
    // The five text lines before this take exactly 100 bytes; these last three fields are appended
    // unpadded.
    payload += layout.dateTime + layout.waiting + layout.announcement;
    return frameOf(ticketPrintHeader, payload);
}

TicketLayout issuedTicketLayout(int buttonIndex, quint32 queued, const QDateTime &now,
                                const ServerSettings &settings, const TextTables &texts) {
    const TicketFields fields = ticketFields(queued);
    TicketLayout layout;
    layout.ticket = fields.ticket;
    layout.button = decimalField(buttonIndex + 1, 1);
    layout.volume = quint8(settings.prnVolume());
    layout.cut = quint8(settings.cutTime());
    for (int line = 0; line < TextTables::headerLineCount; ++line)
        layout.headerLines[line] = texts.headerLine(line);
    for (int line = 0; line < 2; ++line)
        layout.buttonTexts[line] = texts.buttonText(buttonIndex, line);
    layout.dateTime = dateTimeField(now);
    layout.waiting = fields.waiting;
    layout.announcement = setupvoiceprinter(fields.ticket);
    return layout;
}

QByteArray statusRequestMessage() {
    return frameOf(statusRequestHeader, QByteArray());
}

QByteArray paperCutMessage(const QByteArray &ticketField, const QByteArray &counterField,
                           quint8 volume, quint8 cut) {
    return frameOf(paperCutHeader, ticketField + counterField + char(volume) + char(cut));
}

QByteArray displayDownloadStartMessage() {
    return frameOf(displayDownloadHeader, QByteArray());
}

QByteArray printerDownloadStartMessage() {
    return frameOf(printerDownloadHeader, QByteArray());
}

PrinterStatus readPrinterStatus(quint8 databyte) {
    // 0xA1 reads as pressed, button index 2, flags 1; the mask 0x07 removes bit 7, which the shift
    // leaves in the index.
    return {(databyte & 0x80) != 0, (databyte >> 4) & 0x07, quint8(databyte & 0x0F)};
}
