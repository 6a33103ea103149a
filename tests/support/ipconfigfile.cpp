// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ipconfigfile.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

// Builds a fixed 28-byte record in memory and writes it as ipconfig.dat, then reads the same file
// back raw, so tests can compare bytes without going through any parser.
bool writeIpconfigFile(const QString &dir, const QByteArray &host, qint32 port, qint32 counter) {
    QByteArray record(28, '\0');
    record[0] = char(host.size());
    record.replace(1, host.size(), host);
    // The offsets follow from the layout: 1 length byte, 16 host bytes and 3 filler bytes put the
    // port at 20 and the counter at 24.
    qToLittleEndian<qint32>(port, record.data() + 20);
    qToLittleEndian<qint32>(counter, record.data() + 24);
    QFile file(QDir(dir).filePath(QStringLiteral("ipconfig.dat")));
    return file.open(QIODevice::WriteOnly) && file.write(record) == record.size();
}

QByteArray readIpconfigFile(const QString &dir) {
    QFile file(QDir(dir).filePath(QStringLiteral("ipconfig.dat")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
