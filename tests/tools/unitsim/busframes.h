// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>

// What the server sends the units, written the way the bus documents it: header,
// length byte, payload, and the checksum that makes all bytes of the frame add up to 0.
inline QByteArray busFrame(const QByteArray &header, const QByteArray &payload) {
    QByteArray frame = header;
    frame.append(static_cast<char>(payload.size()));
    frame += payload;
    unsigned sum = 0;
    for (const char byte : frame)
        sum += static_cast<unsigned char>(byte);
    frame.append(static_cast<char>((256 - sum % 256) % 256));
    return frame;
}

// The units' reply: "!CENTRAL", '*' or '?', the data byte.
inline QByteArray acknowledge(quint8 data) {
    return QByteArray("!CENTRAL*") + static_cast<char>(data);
}
inline const QByteArray refusal = QByteArrayLiteral("!CENTRAL?\x00");

// A text field of the ticket as the server fills it: centred, exactly 20 bytes.
inline QByteArray ticketLine(const QByteArray &text) {
    const qsizetype gap = qMax<qsizetype>(0, 20 - text.size());
    return (QByteArray(gap / 2, ' ') + text + QByteArray(gap - gap / 2, ' ')).left(20);
}

// A "!PRINTERN" payload laid out field by field.
inline QByteArray ticketPayload(const QByteArray &number, char button, const QByteArray &waiting,
                                const QByteArray &voiceCodes) {
    return number + button + '\xC8' + '\x8C' + ticketLine("Polg\xE1rmesteri Hivatal") +
           ticketLine("\xDCgyf\xE9lszolg\xE1lat") + ticketLine("K\xF6sz\xF6nj\xFCk!") +
           ticketLine("Befizet\xE9s") + ticketLine("P\xE9nzt\xE1r") + "2010-09-20   20:12" +
           waiting + voiceCodes;
}
