// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

// WAV sample files for the voice tests, made in code.
QByteArray le16(quint16 value);
QByteArray le32(quint32 value);

// A WAV file with the usual 44-byte header, or with `chunkBeforeData` (a whole chunk)
// between the format chunk and the data chunk; `statedSize` >= 0 puts that data size in
// its header instead of the real one.
QByteArray wav(const QByteArray &data, quint16 formatTag = 1, quint16 channels = 1,
               quint16 bits = 16, const QByteArray &chunkBeforeData = {}, qint64 statedSize = -1);

// Sample bytes that differ from page to page, so a misplaced byte shows.
QByteArray pattern(int size, char first);

// A sample as the units' voice memory holds it, laid out here from the rule and not by
// the server's code: an odd last byte left out, zeros to a whole 528-byte page.
QByteArray asUnitsHoldIt(const QByteArray &data);
