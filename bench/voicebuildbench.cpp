// SPDX-License-Identifier: GPL-3.0-or-later
// Times the voice PROM image build against a plain copy of the same WAV files with
// `cat`, on the same machine in the same run: 132 samples of 120,000 data bytes, about
// 16 MB, close to the largest image a download can announce. The build must take at
// most twice as long as the copy; the exit status says whether it did.

#include "server/core/serversettings.h"
#include "server/voice/promimage.h"
#include "server/voice/promimagebuilder.h"
#include "server/voice/voicesamplelist.h"
#include "support/scriptedprompts.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

namespace {
constexpr int sampleBytes = 120000;
constexpr double allowedRatio = 2.0;

QByteArray le(quint32 value, int width) {
    QByteArray bytes(width, '\0');
    for (int i = 0; i < width; ++i)
        bytes[i] = char(value >> (8 * i));
    return bytes;
}

QByteArray wavFile(int seed) {
    QByteArray data(sampleBytes, '\0');
    quint32 state = 2654435761u * quint32(seed + 1);
    for (char &byte : data) {
        state = state * 1664525u + 1013904223u;
        byte = char(state >> 24);
    }
    const QByteArray format =
        le(1, 2) + le(1, 2) + le(15625, 4) + le(31250, 4) + le(2, 2) + le(16, 2);
    const QByteArray body = "WAVEfmt " + le(16, 4) + format + "data" + le(sampleBytes, 4) + data;
    return "RIFF" + le(quint32(body.size()), 4) + body;
}

double milliseconds(const std::function<bool()> &run) {
    QElapsedTimer timer;
    timer.start();
    if (!run()) {
        std::fprintf(stderr, "a run failed\n");
        std::exit(2);
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}
} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? qMax(1, atoi(argv[1])) : 15;

    QTemporaryDir dir;
    if (!dir.isValid())
        return 2;
    ServerSettings settings(dir.path());
    ScriptedPrompts prompts;
    VoiceSampleList list(settings, prompts);
    PromImage image;
    PromImageBuilder builder(settings, list, image, prompts);

    QStringList files;
    for (int sample = 0; sample < VoiceSampleList::sampleCount; ++sample) {
        const QString path = dir.filePath(QStringLiteral("sample%1.wav").arg(sample));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(wavFile(sample)) < 0)
            return 2;
        list.StringGrid1.setCell(VoiceSampleList::pathColumn, sample + 1, path.toUtf8());
        files << path;
    }

    const auto build = [&] {
        return builder.sszellts1Click() && prompts.errors.isEmpty();
    };
    const auto copy = [&] {
        QProcess cat;
        cat.setStandardOutputFile(dir.filePath(QStringLiteral("copy.bin")));
        cat.start(QStringLiteral("cat"), files);
        return cat.waitForFinished(-1) && cat.exitStatus() == QProcess::NormalExit &&
               cat.exitCode() == 0;
    };

    // One of each first, so that both read the samples from the same warm cache.
    milliseconds(copy);
    milliseconds(build);
    QList<double> copyTimes;
    QList<double> buildTimes;
    for (int run = 0; run < runs; ++run) {
        copyTimes << milliseconds(copy);
        buildTimes << milliseconds(build);
    }

    const qint64 imageSize = QFileInfo(settings.filePath(PromImage::dataFileName)).size();
    const qint64 copySize = QFileInfo(dir.filePath(QStringLiteral("copy.bin"))).size();
    const double ratio = median(buildTimes) / median(copyTimes);
    std::printf("samples: %d x %d data bytes; image %lld bytes in %d pages; copy %lld bytes\n",
                VoiceSampleList::sampleCount, sampleBytes, static_cast<long long>(imageSize),
                image.prompages(), static_cast<long long>(copySize));
    std::printf("runs: %d; median build %.2f ms; median cat %.2f ms; ratio %.2f (allowed %.1f)\n",
                runs, median(buildTimes), median(copyTimes), ratio, allowedRatio);
    return ratio <= allowedRatio ? 0 : 1;
}
