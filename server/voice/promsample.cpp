// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/voice/promsample.h"

#include "server/voice/promimage.h"

namespace promsample {

// Sizes a sample in whole 528-byte pages, rounding up so that 529 bytes take 2 pages and 0 bytes
// none, and streams it padded to that size.
qint64 pagesFor(qint64 dataSize) {
    return (dataSize + PromImage::pagesize - 1) / PromImage::pagesize;
}

qint64 bytesFor(qint64 dataSize) {
    return pagesFor(dataSize) * PromImage::pagesize;
}

Copy copy(WavFile &wav, const Sink &sink, QByteArray &buffer) {
    const qint64 size = wav.dataSize();
    // Integer division drops an odd last byte: 1001 becomes 1000, and the padding below is then 56
    // zeros, the first in that byte's place.
    const qint64 copied = size / 2 * 2;
    for (qint64 done = 0; done < copied;) {
        const qint64 length = qMin<qint64>(buffer.size(), copied - done);
        if (!wav.read(buffer.data(), length))
            return Copy::sampleFailed;
        if (!sink(buffer.constData(), length))
            return Copy::sinkFailed;
        done += length;
    }
    const QByteArray zeros(bytesFor(size) - copied, '\0');
    return sink(zeros.constData(), zeros.size()) ? Copy::done : Copy::sinkFailed;
}

} // namespace promsample
