// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/ipconfigrecord.h"

#include "common/codepage.h"

#include <QtEndian>

namespace {
constexpr int hostLengthOffset = 0;
constexpr int hostOffset = 1;
constexpr int portOffset = 20;
constexpr int counterOffset = 24;
} // namespace

IpConfigRecord::IpConfigRecord() : raw(size, '\0') {}

IpConfigRecord IpConfigRecord::fromBytes(const QByteArray &bytes) {
    IpConfigRecord record;
    record.raw = bytes.left(size);
    // Pads shorter input with zeros, so the accessors can rely on 28 bytes being there.
    record.raw.resize(size, '\0');
    return record;
}

QString IpConfigRecord::serverhost() const {
    // The byte is read as unsigned, so 200 is cut to 16 and doesn't turn into a negative length.
    const int length = std::min<int>(quint8(raw.at(hostLengthOffset)), maxHostLength);
    return fromCodepage(raw.mid(hostOffset, length));
}

void IpConfigRecord::setServerhost(const QString &host) {
    // Cut once in characters and again in bytes, so the host can't run into the filler at offset
    // 17 whatever the conversion yields.
    const QByteArray bytes = toCodepage(host.left(maxHostLength)).left(maxHostLength);
    raw[hostLengthOffset] = char(bytes.size());
    // Replaces as many bytes as it inserts, which keeps the record's size and the offsets behind
    // the host.
    raw.replace(hostOffset, bytes.size(), bytes);
}

qint32 IpConfigRecord::serverport() const {
    return qFromLittleEndian<qint32>(raw.constData() + portOffset);
}

void IpConfigRecord::setServerport(qint32 port) {
    qToLittleEndian<qint32>(port, raw.data() + portOffset);
}

qint32 IpConfigRecord::clerkindex() const {
    return qFromLittleEndian<qint32>(raw.constData() + counterOffset);
}

void IpConfigRecord::setClerkindex(qint32 index) {
    qToLittleEndian<qint32>(index, raw.data() + counterOffset);
}
