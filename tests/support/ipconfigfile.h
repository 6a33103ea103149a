// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Writes a terminal's ipconfig.dat into `dir` byte by byte, as the file is laid out:
// host length, 16 host bytes, 3 filler bytes, port and counter as little-endian 32-bit.
bool writeIpconfigFile(const QString &dir, const QByteArray &host, qint32 port, qint32 counter);
// The whole content of `dir`/ipconfig.dat, empty when it can't be read.
QByteArray readIpconfigFile(const QString &dir);
