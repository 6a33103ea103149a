// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <QByteArray>

class QDateTime;
class ServerSettings;
class TextTables;

// The messages to the display and printer units. Every builder returns the frame as
// sendstring takes it: the 9-byte header, the length byte and the payload; sendstring
// adds the checksum on the wire, as withChecksum does here.

inline const QByteArray displayCallHeader = QByteArrayLiteral("!DISPLAYN");
inline const QByteArray ticketPrintHeader = QByteArrayLiteral("!PRINTERN");
inline const QByteArray statusRequestHeader = QByteArrayLiteral("!PRINTERS");
inline const QByteArray paperCutHeader = QByteArrayLiteral("!PRINTERC");
inline const QByteArray displayDownloadHeader = QByteArrayLiteral("!DISPLAYP");
inline const QByteArray printerDownloadHeader = QByteArrayLiteral("!PRINTERP");

// Header, length byte, payload. A payload over 255 bytes can't be given a length byte:
// std::length_error.
QByteArray frameOf(const QByteArray &header, const QByteArray &payload);
// The byte that makes all bytes of the frame add up to 0 modulo 256.
quint8 frameChecksum(const QByteArray &frame);
// The frame followed by its checksum: the bytes on the wire.
QByteArray withChecksum(const QByteArray &frame);

// A header or button text centred to 20 characters, cut to 20.
QByteArray textLine(const QByteArray &text);
// "2010-09-20   20:12": year-month-day, three spaces, hours and minutes.
QByteArray dateTimeField(const QDateTime &moment);

// The ticket and waiting fields of a printed ticket from what the queue answered for
// the new ticket (waiting count in the upper 16 bits, ticket number in the lower 16,
// 0xFFFF when the queue was full).
struct TicketFields {
    QByteArray ticket;  // "  7"; "???" when the queue was full
    QByteArray waiting; // " 3", "100"; "--" over 100; "??" when the queue was full
};
TicketFields ticketFields(quint32 queued);

// "!DISPLAYN" with the fields as given (the test panel sends what was typed).
QByteArray displayCallMessage(const QByteArray &ticketField, const QByteArray &counterField,
                              quint8 volume, const QByteArray &announcement);
// "!DISPLAYN" for a call of the call table: ticket "  7", counter index 0 as "1", and the
// display announcement of the two.
QByteArray displayCallMessage(quint16 ticket, int counterIndex, quint8 volume);
// The voice codes that message carries: what the display units play for the call.
QByteArray displayCallAnnouncement(quint16 ticket, int counterIndex);

// The twelve fields of "!PRINTERN". Header and button texts are given as they are and
// made text lines by ticketMessage.
struct TicketLayout {
    QByteArray ticket;
    QByteArray button;
    quint8 volume = 0;
    quint8 cut = 0;
    std::array<QByteArray, 3> headerLines;
    std::array<QByteArray, 2> buttonTexts;
    QByteArray dateTime;
    QByteArray waiting;
    QByteArray announcement;
};
QByteArray ticketMessage(const TicketLayout &layout);
// The ticket of a pressed button: the queue's answer, the settings' printer volume and
// cut time, the header lines and the button's texts, the time given and the printer
// announcement of the ticket field.
TicketLayout issuedTicketLayout(int buttonIndex, quint32 queued, const QDateTime &now,
                                const ServerSettings &settings, const TextTables &texts);

QByteArray statusRequestMessage();
QByteArray paperCutMessage(const QByteArray &ticketField, const QByteArray &counterField,
                           quint8 volume, quint8 cut);
QByteArray displayDownloadStartMessage();
QByteArray printerDownloadStartMessage();

// The data byte of a printer's reply.
struct PrinterStatus {
    bool buttonPressed; // bit 7: issue one ticket for this reply
    int buttonIndex;    // bits 4 to 6, meaningful only with buttonPressed
    quint8 prnstatus;   // bits 0 to 3: paper out, overheated, holder open, cutter jammed
};
PrinterStatus readPrinterStatus(quint8 databyte);
