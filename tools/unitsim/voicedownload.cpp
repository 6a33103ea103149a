// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/unitsim/voicedownload.h"

#include <QtEndian>

// Sorts a download byte by byte into size field and image, and reports each full page as a
// finished chunk, or as the end once the announced number of pages is in.
VoiceDownload::Step VoiceDownload::push(char byte) {
    if (sizeField.size() < sizeBytes) {
        sizeField.append(byte);
        return Step::More;
    }
    received.append(byte);
    if (received.size() % pageSize != 0)
        return Step::More;
    if (pageCount == 0) {
        // The directory page is in: only now is the header chunk complete.
        const quint32 size = static_cast<quint8>(sizeField[0]) |
                             static_cast<quint8>(sizeField[1]) << 8 |
                             static_cast<quint8>(sizeField[2]) << 16;
        if (!isImageSize(size))
            return Step::Refused;
        // Size bytes 20 04 00 (hexadecimal) mean 1056, so two pages: the directory and one more.
        pageCount = static_cast<int>(size / pageSize);
    }
    return pagesReceived() == pageCount ? Step::Finished : Step::ChunkDone;
}

bool VoiceDownload::isImageSize(qint64 bytes) {
    return bytes > 0 && bytes <= largestSize && bytes % pageSize == 0;
}
