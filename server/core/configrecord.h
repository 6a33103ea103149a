// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QtGlobal>

// The operator's settings as kept in configdata.dat: one 10-byte record, little-endian,
// field by field. The volumes and the cut time are bar positions, the repeat count is
// the count itself.
struct ConfigRecord {
    qint32 comportindex = 0;
    quint16 tcpport = 0;
    quint8 cuttime = 0;
    quint8 dpyvolume = 0;
    quint8 prnvolume = 0;
    quint8 repeatnum = 0;

    static constexpr int size = 10;

    // A record shorter than 10 bytes supplies its bytes from offset 0 on; the rest
    // stay 0. Bytes beyond 10 are ignored.
    static ConfigRecord fromBytes(const QByteArray &bytes);
    QByteArray toBytes() const;

    bool operator==(const ConfigRecord &) const = default;
};
