// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The terminal's settings as kept in ipconfig.dat: one 28-byte record, little-endian.
// The record keeps every byte it was read from, so the bytes the program does not use
// (the filler, host bytes beyond the host's length) are written back as they were.
//
//   offset 0   host length, 0 to 16
//   offset 1   16 bytes of host (Windows-1250), only `host length` of them count
//   offset 17  3 filler bytes
//   offset 20  serverport, signed 32-bit
//   offset 24  clerkindex, signed 32-bit, -1 when no counter was chosen
class IpConfigRecord {
public:
    static constexpr int size = 28;
    static constexpr int maxHostLength = 16;

    // A record of zeros: no host, port 0, counter 0.
    IpConfigRecord();
    // Takes the first 28 bytes; the caller makes sure there are 28.
    static IpConfigRecord fromBytes(const QByteArray &bytes);
    QByteArray toBytes() const { return raw; }

    // A length byte above 16 counts as 16.
    QString serverhost() const;
    // Keeps the first 16 characters; host bytes beyond them keep what they held.
    void setServerhost(const QString &host);
    qint32 serverport() const;
    void setServerport(qint32 port);
    qint32 clerkindex() const;
    void setClerkindex(qint32 index);

private:
    QByteArray raw;
};
