// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <optional>
#include <QByteArray>
#include <QString>
#include <QStringList>

// One ticket as the printer received it in a "!PRINTERN" message, and as the customer
// sees it on paper.
struct PrintedTicket {
    QByteArray number; // the 3-character ticket field, " 17" or "???"
    int button = 0;    // 1 to 8 as printed on the printer
    quint8 volume = 0;
    quint8 cutByte = 0;
    std::array<QString, 3> headerLines;
    std::array<QString, 2> buttonTexts;
    QString dateTime;
    QByteArray waiting; // " 4", "100", "--" or "??"
    QByteArray voiceCodes;

    // Reads the ticket layout: fields at fixed places, the date and time in its full
    // 18 characters, the waiting count (two characters, three for "100") and the voice
    // codes up to their 0xFF. Nothing when the message is too short for that.
    static std::optional<PrintedTicket> fromPayload(const QByteArray &payload);

    // The paper ticket: three header lines, the big number, the two texts of the
    // button, date and time and the waiting count, framed.
    QStringList paperLines() const;
};
