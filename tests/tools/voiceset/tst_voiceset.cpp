// SPDX-License-Identifier: GPL-3.0-or-later
// The generated Hungarian voice set: every sample in the format the units play, every
// row that an announcement uses filled, and every call short enough to follow the next.
#include "common/decimalfield.h"
#include "server/voice/announcementcodes.h"
#include "tools/unitsim/voicememory.h"
#include "tools/voiceset/voicememorybuild.h"

#include <cmath>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

namespace {
const QString listFile = QStringLiteral(VOICE_SET_DIR "/voice-list.txt");
constexpr int sampleRate = 15625;
constexpr int pageSize = 528;
constexpr double longestCallSeconds = 5.0;

QByteArray readFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

quint16 field16(const QByteArray &bytes, int offset) {
    return qFromLittleEndian<quint16>(bytes.constData() + offset);
}

quint32 field32(const QByteArray &bytes, int offset) {
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

// The loudness of 16-bit samples: their RMS level in dB below full scale.
double rmsLevel(const QByteArray &samples) {
    double sum = 0;
    const qsizetype count = samples.size() / 2;
    for (qsizetype i = 0; i < count; ++i) {
        const double sample = qFromLittleEndian<qint16>(samples.constData() + 2 * i) / 32768.0;
        sum += sample * sample;
    }
    return count == 0 ? -200 : 10 * std::log10(sum / double(count));
}
} // namespace

class TestVoiceSet : public QObject {
    Q_OBJECT

private slots:
    void everyListedFileIsAUnitSample();
    void everyCallFindsItsSamplesAndStaysShort();
};

// The list has two CR LF lines per row; each listed file is 15625 Hz 16-bit mono PCM
// with the usual 44-byte header and fills whole voice memory pages, so that what a unit
// plays is exactly the joined samples; and no row is much louder than another.
void TestVoiceSet::everyListedFileIsAUnitSample() {
    QList<QByteArray> lines = readFile(listFile).split('\n');
    QCOMPARE(lines.size(), 2 * VoiceMemory::directoryEntries + 1);
    QVERIFY(lines.takeLast().isEmpty());
    for (QByteArray &line : lines) {
        QVERIFY2(line.endsWith('\r'), line.constData());
        line.chop(1);
    }
    int filled = 0;
    double quietest = 0;
    double loudest = -200;
    for (int row = 0; row < VoiceMemory::directoryEntries; ++row) {
        const QByteArray &description = lines[2 * row];
        const QByteArray &path = lines[2 * row + 1];
        if (path.isEmpty())
            continue;
        ++filled;
        const QString where = QStringLiteral("row %1: %2").arg(row, 2, 16).arg(path);
        QVERIFY2(!description.isEmpty(), qPrintable(where));
        const QByteArray wav = readFile(QString::fromLocal8Bit(path));
        QVERIFY2(wav.size() > 44, qPrintable(where));
        QCOMPARE(wav.left(4), QByteArray("RIFF"));
        QCOMPARE(wav.mid(8, 8), QByteArray("WAVEfmt "));
        QCOMPARE(field16(wav, 20), quint16(1)); // PCM
        QCOMPARE(field16(wav, 22), quint16(1)); // mono
        QCOMPARE(field32(wav, 24), quint32(sampleRate));
        QCOMPARE(field16(wav, 34), quint16(16));
        QCOMPARE(wav.mid(36, 4), QByteArray("data"));
        QCOMPARE(qsizetype(field32(wav, 40)), wav.size() - 44);
        QVERIFY2((wav.size() - 44) % pageSize == 0, qPrintable(where));
        const double level = rmsLevel(wav.mid(44));
        quietest = qMin(quietest, level);
        loudest = qMax(loudest, level);
    }
    QVERIFY(filled > 0);
    qInfo() << "row levels from" << quietest << "to" << loudest << "dB";
    QVERIFY2(loudest - quietest < 6, "the rows' levels differ by 6 dB or more");
}

// Built with the server's build into a unit's voice memory: every row named by the
// display call of tickets 0 to 999 at counters 1 to 8, and by the printer's ticket
// announcement, has a sample, and no call lasts 5 s.
void TestVoiceSet::everyCallFindsItsSamplesAndStaysShort() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QString error;
    const auto memory = buildVoiceMemory(listFile, folder.path(), &error);
    QVERIFY2(memory, qPrintable(error));
    const QString memoryFile = folder.filePath("voice-memory.bin");
    QFile file(memoryFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(*memory), memory->size());
    file.close();
    VoiceMemory voice;
    QVERIFY2(voice.loadFile(memoryFile, &error), qPrintable(error));

    // The bytes each row plays, as the unit takes them from its memory.
    std::array<qsizetype, VoiceMemory::directoryEntries> rowBytes{};
    for (int row = 0; row < VoiceMemory::directoryEntries; ++row)
        rowBytes[row] = voice.samples(UnitKind::Display, QByteArray(1, char(row))).size();

    // The rows of a voice code string that a unit plays: up to the first 0xFF.
    const auto playedRows = [](const QByteArray &codes) {
        return codes.left(codes.indexOf('\xFF'));
    };
    double longest = 0;
    QString longestCall;
    for (int ticket = 0; ticket <= 999; ++ticket) {
        const QByteArray number = decimalField(ticket, 3);
        for (int counter = 1; counter <= 8; ++counter) {
            const QString call = QStringLiteral("ticket %1 at counter %2").arg(ticket).arg(counter);
            const QByteArray display = playedRows(setupvoice(number, QByteArray::number(counter)));
            qsizetype bytes = 0;
            for (const char code : display + playedRows(setupvoiceprinter(number))) {
                const auto row = quint8(code);
                QVERIFY2(row < VoiceMemory::directoryEntries && rowBytes[row] > 0,
                         qPrintable(call + QStringLiteral(": row %1 is empty").arg(row, 2, 16)));
            }
            for (const char code : display)
                bytes += rowBytes[quint8(code)];
            const double seconds = double(bytes) / 2 / sampleRate;
            if (seconds > longest) {
                longest = seconds;
                longestCall = call;
            }
        }
    }
    qInfo().noquote() << "longest call:" << longestCall << longest << "s";
    QVERIFY2(longest < longestCallSeconds, qPrintable(longestCall));
    // The check above sums the rows; the unit joins them into one sound of that length.
    QCOMPARE(voice.samples(UnitKind::Display, setupvoice("999", "8")).size(),
             rowBytes[0x01] + rowBytes[0x02] + rowBytes[0x19] + rowBytes[0x29] + rowBytes[0x39] +
                 rowBytes[0x0C] + rowBytes[0x40] + rowBytes[0x07] + rowBytes[0x02] +
                 rowBytes[0x38] + rowBytes[0x50]);
}

QTEST_MAIN(TestVoiceSet)
#include "tst_voiceset.moc"
