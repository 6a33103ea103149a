// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/voice/promimage.h"
#include "server/voice/wavfile.h"

#include <array>
#include <functional>
#include <memory>
#include <QIODevice>
#include <QObject>

class Prompts;
class ServerSettings;
class VoiceSampleList;

// "Összeállítás": lays the listed WAV samples out page by page, writes the data pages
// to PROMDATA.PRO and hands the directory page and page count to the image. Each
// sample starts on a page of its own, after the sample of the previous listed row, and
// its last page is filled up with zeros.
class PromImageBuilder : public QObject {
    Q_OBJECT
public:
    PromImageBuilder(const ServerSettings &settings, VoiceSampleList &list, PromImage &image,
                     Prompts &prompts, QObject *parent = nullptr);

    // Builds the image; true when it completed. Every listed file is checked and the
    // image laid out before anything is written; a failure gets an error box, stops the
    // build and leaves the image of the previous build as it was. A failure of the
    // layout leaves the grid's start and length columns filled up to the failing row; a
    // failure while writing the image puts back what they showed before.
    bool sszellts1Click();

    // Where the build reads a listed sample's bytes: by default the file at its path.
    using SampleReader = std::function<std::unique_ptr<QIODevice>(const QString &path)>;
    void readSamplesWith(SampleReader reader);

private:
    struct Layout {
        QByteArray promdir;
        qint64 prompages = 1;
        std::array<qint64, PromImage::directoryEntries> dataSize{}; // -1: no file
    };

    bool layOut(Layout &layout);
    bool writeData(const Layout &layout);
    WavFile wavAt(const QString &path) const;

    const ServerSettings &settings;
    VoiceSampleList &list;
    PromImage &image;
    Prompts &prompts;
    SampleReader readSample;
};
