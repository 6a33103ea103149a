#pragma once

#include "tools/unitsim/unitkind.h"
#include "tools/unitsim/voicedownload.h"

#include <array>
#include <optional>
#include <QByteArray>
#include <QObject>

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
