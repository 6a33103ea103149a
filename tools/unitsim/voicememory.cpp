// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/unitsim/voicememory.h"

#include <QFile>
#include <QtEndian>

// Keeps one voice image for each kind of unit and cuts the samples of an announcement out of it. A
// download started by beginDownload() and fed through receive() is built up apart from these
// images, so samples() goes on using the old one until keepDownload() replaces it. loadFile()
// gives both kinds the same image without a download.
VoiceMemory::VoiceMemory(QObject *parent) : QObject(parent) {}

void VoiceMemory::beginDownload(UnitKind kind) {
    download.emplace();
    downloadingKind = kind;
}

VoiceDownload::Step VoiceMemory::receive(char byte) {
    if (!download)
        return VoiceDownload::Step::Refused;
    const VoiceDownload::Step step = download->push(byte);
    // After a refusal, further bytes are refused too until beginDownload() is called again.
    if (step == VoiceDownload::Step::Refused)
        download.reset();
    return step;
}

void VoiceMemory::keepDownload() {
    if (!download || download->pagesReceived() != download->totalPages())
        return;
    images[index(downloadingKind)] = download->image();
    // Read before reset(), which destroys the download.
    const int pages = download->totalPages();
    download.reset();
    emit downloadFinished(downloadingKind, pages);
}

void VoiceMemory::abandonDownload() {
    download.reset();
}

bool VoiceMemory::loadFile(const QString &path, QString *error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error =
            QStringLiteral("cannot read the voice memory %1: %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray memory = file.readAll();
    if (!VoiceDownload::isImageSize(memory.size())) {
        *error = QStringLiteral("%1 is no voice memory: %2 bytes are not whole pages of %3 "
                                "bytes that a download can announce")
                     .arg(path)
                     .arg(memory.size())
                     .arg(VoiceDownload::pageSize);
        return false;
    }
    images = {memory, memory};
    return true;
}

QByteArray VoiceMemory::samples(UnitKind kind, const QByteArray &voiceCodes) const {
    const QByteArray &memory = images[index(kind)];
    QByteArray joined;
    if (memory.size() < VoiceDownload::pageSize)
        return joined;
    for (const char code : voiceCodes) {
        // char may be signed, so without the cast 0xFF could compare as -1 and never end the list.
        const auto entry = static_cast<quint8>(code);
        if (entry == 0xFF)
            break;
        if (entry >= directoryEntries)
            continue;
        // An entry has four bytes: start page and page count. Code 2 sits at offset 8; with the
        // values 3 and 2 it yields 1056 bytes from offset 1584.
        const char *field = memory.constData() + entry * 4;
        const qsizetype start =
            qsizetype(qFromLittleEndian<quint16>(field)) * VoiceDownload::pageSize;
        const qsizetype length =
            qsizetype(qFromLittleEndian<quint16>(field + 2)) * VoiceDownload::pageSize;
        // A sample starting beyond the image is left out, and one running past the end is cut
        // short.
        if (start < memory.size())
            joined += memory.mid(start, qMin(length, memory.size() - start));
    }
    return joined;
}
