// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/voice/promimagebuilder.h"

#include "common/prompts.h"
#include "server/core/serversettings.h"
#include "server/voice/promdatafile.h"
#include "server/voice/promsample.h"
#include "server/voice/voicesamplelist.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>

namespace {
// Turns the listed WAV samples into one image in two passes. The first opens each listed file,
// checks its header and length and gives it its pages, filling a Layout and the grid's build
// columns. The second opens the same files again and streams their bytes, in the same row order,
// into the data file. The shared image is replaced only after that file has been committed, so the
// passes and the final hand-over must keep this order.
constexpr qint64 copyChunk = 1 << 20;

// An entry is four bytes, start page then page count, both little-endian: sample 3 fills bytes 12
// to 15. The casts keep only the low 16 bits and nothing checks the offset, so `promdir` must
// already have its full size.
void setEntry(QByteArray &promdir, int sample, qint64 startPage, qint64 pageCount) {
    uchar *entry = reinterpret_cast<uchar *>(promdir.data()) + 4 * sample;
    qToLittleEndian<quint16>(quint16(startPage), entry);
    qToLittleEndian<quint16>(quint16(pageCount), entry + 2);
}
} // namespace

// The settings, list, image and prompts are kept as references and must outlive the builder.
PromImageBuilder::PromImageBuilder(const ServerSettings &settings, VoiceSampleList &list,
                                   PromImage &image, Prompts &prompts, QObject *parent)
    : QObject(parent), settings(settings), list(list), image(image), prompts(prompts),
      readSample([](const QString &path) { return std::make_unique<QFile>(path); }) {}

// Both passes ask the reader for a device, so it has to return a new, still closed one with the
// same bytes at each call.
void PromImageBuilder::readSamplesWith(SampleReader reader) {
    readSample = std::move(reader);
}

WavFile PromImageBuilder::wavAt(const QString &path) const {
    return WavFile(readSample(path), path);
}

bool PromImageBuilder::sszellts1Click() {
    // Tested before the grid is touched, so a refused build changes nothing on the page.
    if (image.downloadRunning()) {
        prompts.error(QStringLiteral("Hangletöltés folyamatban: a PROM kép most nem "
                                     "állítható össze!"));
        return false;
    }
    // Must be taken before layOut(), which overwrites these cells row by row.
    const QList<QByteArray> shownBefore = list.buildColumns();
    Layout layout;
    if (!layOut(layout))
        return false;
    if (!writeData(layout)) {
        // Neither the file nor the memory holds the new image: the grid goes on showing
        // the one that stays.
        list.restoreBuildColumns(shownBefore);
        return false;
    }
    image.replace(layout.promdir, quint16(layout.prompages));
    return true;
}

// Reads every listed file's header and places its sample, showing the start page and
// length of each row as it goes, so that a failure shows where it stopped.
bool PromImageBuilder::layOut(Layout &layout) {
    layout.promdir = QByteArray(PromImage::pagesize, '\0');
    for (int sample = 0; sample < PromImage::directoryEntries; ++sample) {
        // The count starts at 1, so the first sample starts on page 1. If it holds 1000 bytes it
        // takes two 528-byte pages, and the next listed sample starts on page 3.
        const qint64 startPage = layout.prompages;
        list.setStartPage(sample, startPage);
        // -1 marks a row without a file. 0 can't serve for that, since a listed WAV file may state
        // a data size of 0.
        layout.dataSize[sample] = -1;
        const QString path = list.wavPath(sample);
        if (path.isEmpty()) {
            list.setLength(sample, 0);
            // An unlisted row gets the page where the next listed sample will start, with a count
            // of 0, and uses up no page.
            setEntry(layout.promdir, sample, startPage, 0);
            continue;
        }
        WavFile wav = wavAt(path);
        if (!wav.open()) {
            prompts.error(wav.error());
            return false;
        }
        const qint64 pages = promsample::pagesFor(wav.dataSize());
        if (pages > PromImage::maxSamplePages) {
            prompts.error(
                QStringLiteral("A(z) %1 hangminta túl hosszú: %2 lapot foglalna, "
                               "egy minta legfeljebb %3 lap lehet!")
                    .arg(path, QString::number(pages), QString::number(PromImage::maxSamplePages)));
            return false;
        }
        // The length shown is that of the whole pages: 1000 data bytes show as 1056.
        list.setLength(sample, pages * PromImage::pagesize);
        // Has to follow open() directly, because it measures from the file position that open()
        // leaves at the first sample byte.
        if (!wav.holdsStatedData()) {
            prompts.error(wav.error());
            return false;
        }
        layout.prompages += pages;
        // The total includes the page counted at the start. A total equal to the limit still
        // passes.
        if (layout.prompages > PromImage::maxDownloadPages) {
            prompts.error(QStringLiteral("A PROM kép túl nagy: a(z) %1 sorral már %2 lap "
                                         "lenne, legfeljebb %3 lap tölthető le!")
                              .arg(VoiceSampleList::sampleLabel(sample),
                                   QString::number(layout.prompages),
                                   QString::number(PromImage::maxDownloadPages)));
            return false;
        }
        setEntry(layout.promdir, sample, startPage, pages);
        layout.dataSize[sample] = wav.dataSize();
    }
    return true;
}

// Copies the samples into the data pages, each as the units' memory holds it.
bool PromImageBuilder::writeData(const Layout &layout) {
    PromDataFile out(settings.filePath(PromImage::dataFileName));
    if (!out.open()) {
        prompts.error(out.error());
        return false;
    }
    // Large enough to copy the largest sample at once, up to copyChunk. Every byte of it
    // is read from a sample before it is written out.
    const qint64 largest = *std::max_element(layout.dataSize.cbegin(), layout.dataSize.cend());
    // With no listed file `largest` is -1, which qBound raises to 0; the buffer is then empty and
    // the loop below skips every row.
    QByteArray buffer(qBound<qint64>(0, largest, copyChunk), Qt::Uninitialized);
    const promsample::Sink toImage = [&out](const char *bytes, qint64 length) {
        return out.write(bytes, length);
    };
    for (int sample = 0; sample < PromImage::directoryEntries; ++sample) {
        // The row took no pages in the layout, so writing nothing for it keeps the data in step
        // with the directory.
        if (layout.dataSize[sample] < 0)
            continue;
        WavFile wav = wavAt(list.wavPath(sample));
        if (!wav.open()) {
            prompts.error(wav.error());
            return false;
        }
        const promsample::Copy copied = promsample::copy(wav, toImage, buffer);
        if (copied != promsample::Copy::done) {
            // The copy can fail on either side, and only the side that failed holds the message to
            // show.
            prompts.error(copied == promsample::Copy::sampleFailed ? wav.error() : out.error());
            return false;
        }
    }
    if (!out.commit()) {
        prompts.error(out.error());
        return false;
    }
    return true;
}
