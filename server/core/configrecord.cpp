// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/core/configrecord.h"

#include <array>
#include <cstring>
#include <QtEndian>

// Copies the input into a zeroed 10-byte buffer and reads each field at a fixed offset, which
// makes short input harmless to the reads. toBytes() writes the same offsets, so a layout change
// must be made in both.
ConfigRecord ConfigRecord::fromBytes(const QByteArray &bytes) {
    std::array<uchar, size> raw{};
    std::memcpy(raw.data(), bytes.constData(), std::min<size_t>(bytes.size(), size));
    ConfigRecord record;
    record.comportindex = qFromLittleEndian<qint32>(raw.data());
    // Low byte first: bytes 0x90 0x1F at offsets 4 and 5 give 0x1F90, port 8080.
    record.tcpport = qFromLittleEndian<quint16>(raw.data() + 4);
    record.cuttime = raw[6];
    record.dpyvolume = raw[7];
    record.prnvolume = raw[8];
    record.repeatnum = raw[9];
    return record;
}

QByteArray ConfigRecord::toBytes() const {
    std::array<uchar, size> raw{};
    qToLittleEndian<qint32>(comportindex, raw.data());
    qToLittleEndian<quint16>(tcpport, raw.data() + 4);
    raw[6] = cuttime;
    raw[7] = dpyvolume;
    raw[8] = prnvolume;
    raw[9] = repeatnum;
    return QByteArray(reinterpret_cast<const char *>(raw.data()), size);
}
