// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/voice/announcementsound.h"

#include "common/monowavfile.h"
#include "server/voice/promsample.h"
#include "server/voice/wavfile.h"

namespace {
// Joins the samples named by a voice code string into one WAV in memory. Codes are taken in order
// up to the end code; each one selects a path, whose file is opened, measured against the size
// limit and then converted onto the shared sample buffer. The first failure discards everything
// gathered.
constexpr char endOfCodes = char(0xFF);
constexpr qint64 copyChunk = 64 * 1024;
} // namespace

std::optional<QByteArray> announcementWav(const QStringList &samplePaths, const QByteArray &codes,
                                          qint64 maxBytes, QString &error) {
    QByteArray samples;
    QByteArray buffer(copyChunk, Qt::Uninitialized);
    const promsample::Sink toSamples = [&samples](const char *bytes, qint64 length) {
        samples.append(bytes, length);
        return true;
    };
    for (const char code : codes) {
        if (code == endOfCodes)
            break;
        // The cast keeps codes from 0x80 up from becoming negative indexes where char is signed:
        // 0x84 looks up entry 132. value() yields an empty path beyond the list's end.
        const QString path = samplePaths.value(quint8(code));
        if (path.isEmpty())
            continue;
        WavFile wav(path);
        if (!wav.open()) {
            error = wav.error();
            return std::nullopt;
        }
        // Checked before the sample is read, so a hostile list costs no more than this.
        if (samples.size() + promsample::bytesFor(wav.dataSize()) > maxBytes) {
            error = QStringLiteral("A bemondás hosszabb lenne %1 bájtnál (%2 hangmintája miatt).")
                        .arg(maxBytes)
                        .arg(path);
            return std::nullopt;
        }
        if (!wav.holdsStatedData() ||
            promsample::copy(wav, toSamples, buffer) != promsample::Copy::done) {
            error = wav.error();
            return std::nullopt;
        }
    }
    return monoWavFile(samples);
}
