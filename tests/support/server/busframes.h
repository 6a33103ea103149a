// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>

// Reading what the server wrote to the bus, for tests: the frames as the units see them.

// The bytes of a frame on the wire, made by hand: header, length byte, payload and the
// byte that makes all of them add up to 0 modulo 256.
QByteArray wireFrame(const QByteArray &header, const QByteArray &payload);

// Cuts the bytes written to the bus into frames (header, length byte, payload,
// checksum); a cut-off frame at the end is returned as it is.
QList<QByteArray> splitFrames(const QByteArray &written);

// How many of the frames begin with the header.
qsizetype countFrames(const QList<QByteArray> &frames, const QByteArray &header);
