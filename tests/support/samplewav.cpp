// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/samplewav.h"

#include <QtEndian>

// Assembles WAV files and sample data in memory. The two little-endian helpers produce the numeric
// fields that wav() joins into chunks, while the other two functions make sample bytes and the
// padded image expected of them.
QByteArray le16(quint16 value) {
    QByteArray bytes(2, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray le32(quint32 value) {
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray wav(const QByteArray &data, quint16 formatTag, quint16 channels, quint16 bits,
               const QByteArray &chunkBeforeData, qint64 statedSize) {
    const quint32 size = statedSize < 0 ? quint32(data.size()) : quint32(statedSize);
    // For 16-bit mono this gives 31250 bytes a second and 2 bytes per sample frame.
    const QByteArray format = le16(formatTag) + le16(channels) + le32(15625) +
                              le32(15625 * channels * bits / 8) + le16(channels * bits / 8) +
                              le16(bits);
    const QByteArray body =
        "WAVEfmt " + le32(16) + format + chunkBeforeData + "data" + le32(size) + data;
    return "RIFF" + le32(body.size()) + body;
}

QByteArray pattern(int size, char first) {
    QByteArray bytes(size, '\0');
    // 528 is no multiple of 251, so each following page starts 26 steps further on.
    for (int i = 0; i < size; ++i)
        bytes[i] = char(first + i % 251);
    return bytes;
}

QByteArray asUnitsHoldIt(const QByteArray &data) {
    constexpr qsizetype page = 528;
    const qsizetype kept = data.size() / 2 * 2;
    // Pages are counted from the full size: 529 bytes keep 528 and gain 528 zeros.
    return data.left(kept) + QByteArray((data.size() + page - 1) / page * page - kept, '\0');
}
