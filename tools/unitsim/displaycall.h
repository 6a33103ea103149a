// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <QByteArray>

// One call as a display unit received it in a "!DISPLAYN" message.
struct DisplayCall {
    QByteArray ticket;  // the 3-character ticket field, " 17"
    QByteArray counter; // "1" to "8"
    quint8 volume = 0;
    QByteArray voiceCodes;

    // Ticket (3), counter (1), volume (1), then the voice codes up to their 0xFF.
    // Nothing when the message is too short for that.
    static std::optional<DisplayCall> fromPayload(const QByteArray &payload);
};
