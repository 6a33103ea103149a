// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

// Receives one voice memory download after its start command: three size bytes (the
// whole image in bytes, least significant first) with the 528-byte directory page, then
// the data pages of 528 bytes. Each of these chunks is acknowledged by the unit before
// the next one comes.
class VoiceDownload {
public:
    static constexpr int pageSize = 528;
    enum class Step { More, ChunkDone, Finished, Refused };

    Step push(char byte);
    // Before the first byte of a chunk: the header chunk or a page.
    bool atChunkStart() const {
        return sizeField.isEmpty() || (pageCount > 0 && received.size() % pageSize == 0);
    }

    // Whether an image of this many bytes can be announced by the size bytes and laid
    // out in whole pages, the directory page at least.
    static bool isImageSize(qint64 bytes);

    const QByteArray &image() const { return received; }
    int pagesReceived() const { return static_cast<int>(received.size() / pageSize); }
    int totalPages() const { return pageCount; }

private:
    static constexpr int sizeBytes = 3;
    static constexpr qint64 largestSize = (qint64(1) << (8 * sizeBytes)) - 1;

    QByteArray sizeField;
    QByteArray received;
    int pageCount = 0;
};
