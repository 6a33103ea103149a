// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/server/busframes.h"

#include <algorithm>

namespace {
// Builds and takes apart bus frames by one shared layout: a 9-byte header, a length byte, the
// payload and a checksum.
constexpr qsizetype headerSize = 9;
} // namespace

QByteArray wireFrame(const QByteArray &header, const QByteArray &payload) {
    QByteArray frame = header + char(quint8(payload.size())) + payload;
    int sum = 0;
    for (const char byte : frame)
        sum += quint8(byte);
    // A sum of 300 leaves 44 and gives 212; the outer modulo turns 256 into 0 when the sum is
    // already a multiple.
    return frame + char(quint8((256 - sum % 256) % 256));
}

QList<QByteArray> splitFrames(const QByteArray &written) {
    QList<QByteArray> frames;
    qsizetype at = 0;
    while (at < written.size()) {
        // Without a length byte the payload counts as empty; mid() then returns just the bytes
        // left, and `at` passes the end, which stops the loop.
        const qsizetype length =
            at + headerSize < written.size() ? quint8(written.at(at + headerSize)) : 0;
        const qsizetype size = headerSize + 1 + length + 1;
        frames << written.mid(at, size);
        at += size;
    }
    return frames;
}

qsizetype countFrames(const QList<QByteArray> &frames, const QByteArray &header) {
    return std::count_if(frames.begin(), frames.end(),
                         [&](const QByteArray &frame) { return frame.startsWith(header); });
}
