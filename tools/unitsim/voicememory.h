// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/unitsim/unitkind.h"
#include "tools/unitsim/voicedownload.h"

#include <array>
#include <optional>
#include <QByteArray>
#include <QObject>
#include <QString>

// The voice memories of the display units and of the printer units: takes in a
// download and turns voice codes into the samples they name.
class VoiceMemory : public QObject {
    Q_OBJECT
public:
    static constexpr int directoryEntries = 132;

    explicit VoiceMemory(QObject *parent = nullptr);

    void beginDownload(UnitKind kind);
    bool downloading() const { return download.has_value(); }
    UnitKind downloadKind() const { return downloadingKind; }
    // A download waits for the first byte of its next chunk.
    bool awaitingChunk() const { return download && download->atChunkStart(); }
    // One byte of the download stream. A refused download is dropped; a finished one
    // waits for keepDownload() or abandonDownload().
    VoiceDownload::Step receive(char byte);
    // The finished download replaces the image of its kind.
    void keepDownload();
    // The image of the kind stays as it was.
    void abandonDownload();

    // Puts a voice memory read from a file (the directory page, then the data pages, as
    // a download leaves them) into the units of both kinds, as if it had been
    // downloaded before start-up. False, with the reason in `error`, when the file can't
    // be read or is no image.
    bool loadFile(const QString &path, QString *error);

    bool hasImage(UnitKind kind) const { return !images[index(kind)].isEmpty(); }
    QByteArray image(UnitKind kind) const { return images[index(kind)]; }

    // The 16-bit samples that the voice codes name, joined in their order: for each code
    // up to the terminating 0xFF, the pages its directory entry gives. Codes without a
    // sample, and pages beyond the image, give nothing.
    QByteArray samples(UnitKind kind, const QByteArray &voiceCodes) const;

signals:
    void downloadFinished(UnitKind kind, int pages);

private:
    static int index(UnitKind kind) { return kind == UnitKind::Display ? 0 : 1; }

    std::array<QByteArray, 2> images;
    std::optional<VoiceDownload> download;
    UnitKind downloadingKind = UnitKind::Display;
};
