// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/voice/announcementsound.h"
#include "support/samplewav.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

// The board's announcement sound joined from the sample list's WAV files: each voice code's
// sample as the units' memory holds it, in the order of the codes up to the 0xFF, under
// a plain 44-byte WAV header. The expected bytes are laid out here from the rule (pairs
// of data bytes, zeros to whole 528-byte pages), not by the code under test.
namespace {
constexpr int page = 528;

quint32 le32At(const QByteArray &bytes, int offset) {
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

quint16 le16At(const QByteArray &bytes, int offset) {
    return qFromLittleEndian<quint16>(bytes.constData() + offset);
}
} // namespace

class TestAnnouncementSound : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void joinsSamplesAsTheUnitsHoldThem_data();
    void joinsSamplesAsTheUnitsHoldThem();
    void refusesUnusableSample_data();
    void refusesUnusableSample();
    void refusesSoundBeyondTheLimitBeforeReadingIt();

private:
    QString write(const QString &name, const QByteArray &content);

    QTemporaryDir dir;
    QStringList paths;
    QHash<int, QByteArray> data; // sample number -> its data bytes
};

QString TestAnnouncementSound::write(const QString &name, const QByteArray &content) {
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write the fixture %s", qPrintable(file.fileName()));
    return file.fileName();
}

void TestAnnouncementSound::initTestCase() {
    QVERIFY(dir.isValid());
    paths = QStringList(132);
    // Whole pages, a filled last page, an odd length, a short sample, 8-bit PCM (copied
    // in pairs all the same) and a sample number with no file (0x04).
    const QList<std::pair<int, int>> sizes{{0x01, 600}, {0x02, page}, {0x03, 1001},
                                           {0x31, 300}, {0x0A, 333},  {0x83, 250}};
    for (const auto &[sample, size] : sizes) {
        data[sample] = pattern(size, char(sample));
        paths[sample] = write(QStringLiteral("%1.wav").arg(sample),
                              wav(data[sample], 1, 1, sample == 0x0A ? 8 : 16));
    }
    paths[0x06] = write("stereo.wav", wav(pattern(600, 6), 1, 2));
    paths[0x07] = write("float.wav", wav(pattern(600, 7), 3));
    paths[0x08] = dir.filePath("missing.wav");
    paths[0x09] = write("short.wav", wav(pattern(600, 9), 1, 1, 16, {}, 2000));
}

void TestAnnouncementSound::joinsSamplesAsTheUnitsHoldThem_data() {
    QTest::addColumn<QByteArray>("codes");
    QTest::addColumn<QList<int>>("samples");

    QTest::newRow("whole pages") << QByteArray::fromHex("02ff") << QList<int>{0x02};
    QTest::newRow("last page filled with zeros") << QByteArray::fromHex("01ff") << QList<int>{1};
    QTest::newRow("odd last byte left out") << QByteArray::fromHex("03ff") << QList<int>{3};
    QTest::newRow("8-bit sample copied in pairs") << QByteArray::fromHex("0aff") << QList<int>{10};
    QTest::newRow("in the codes' order, a sample twice")
        << QByteArray::fromHex("310131ff") << QList<int>{0x31, 0x01, 0x31};
    QTest::newRow("the last sample number") << QByteArray::fromHex("8302ff") << QList<int>{0x83, 2};
    QTest::newRow("nothing after the end code")
        << QByteArray::fromHex("02ff01") << QList<int>{0x02};
    QTest::newRow("a number without a file adds nothing")
        << QByteArray::fromHex("040204ff") << QList<int>{0x02};
    QTest::newRow("a number beyond the list adds nothing")
        << QByteArray::fromHex("9002ff") << QList<int>{0x02};
    QTest::newRow("only the end code: silence") << QByteArray::fromHex("ff") << QList<int>{};
}

void TestAnnouncementSound::joinsSamplesAsTheUnitsHoldThem() {
    QFETCH(QByteArray, codes);
    QFETCH(QList<int>, samples);

    QByteArray expected;
    for (const int sample : samples)
        expected += asUnitsHoldIt(data.value(sample));
    QString error;
    const std::optional<QByteArray> sound = announcementWav(paths, codes, 1 << 20, error);
    QVERIFY2(sound, qPrintable(error));
    const QByteArray &wavFile = *sound;
    QCOMPARE(wavFile.size(), 44 + expected.size());
    QCOMPARE(wavFile.left(4), QByteArray("RIFF"));
    QCOMPARE(le32At(wavFile, 4), quint32(36 + expected.size()));
    QCOMPARE(wavFile.mid(8, 8), QByteArray("WAVEfmt "));
    QCOMPARE(le32At(wavFile, 16), 16u);         // format chunk size
    QCOMPARE(le16At(wavFile, 20), quint16(1));  // PCM
    QCOMPARE(le16At(wavFile, 22), quint16(1));  // mono
    QCOMPARE(le32At(wavFile, 24), 15625u);      // samples per second
    QCOMPARE(le32At(wavFile, 28), 31250u);      // bytes per second
    QCOMPARE(le16At(wavFile, 32), quint16(2));  // bytes per sample
    QCOMPARE(le16At(wavFile, 34), quint16(16)); // bits per sample
    QCOMPARE(wavFile.mid(36, 4), QByteArray("data"));
    QCOMPARE(le32At(wavFile, 40), quint32(expected.size()));
    QVERIFY(wavFile.mid(44) == expected);
}

void TestAnnouncementSound::refusesUnusableSample_data() {
    QTest::addColumn<QByteArray>("codes");
    QTest::addColumn<QString>("error");

    QTest::newRow("stereo") << QByteArray::fromHex("0206ff")
                            << QStringLiteral("Csak mono csatorna exportálható!");
    QTest::newRow("not PCM") << QByteArray::fromHex("07ff")
                             << QStringLiteral("Nem RAW-PCM formátum");
    QTest::newRow("missing file") << QByteArray::fromHex("08ff")
                                  << QStringLiteral("Cannot open file");
    QTest::newRow("shorter than its header says")
        << QByteArray::fromHex("09ff") << QStringLiteral("Read beyond end of file");
}

void TestAnnouncementSound::refusesUnusableSample() {
    QFETCH(QByteArray, codes);
    QFETCH(QString, error);

    QString reason;
    QVERIFY(!announcementWav(paths, codes, 1 << 20, reason));
    QVERIFY2(reason.contains(error), qPrintable(reason));
}

void TestAnnouncementSound::refusesSoundBeyondTheLimitBeforeReadingIt() {
    // 0x01 and 0x03 take two pages each.
    const QByteArray codes = QByteArray::fromHex("0103ff");
    QString error;
    QVERIFY2(announcementWav(paths, codes, 4 * page, error), qPrintable(error));
    QVERIFY(!announcementWav(paths, codes, 4 * page - 1, error));
    QVERIFY2(error.contains(paths[0x03]) && error.contains("hosszabb"), qPrintable(error));

    // A header that claims 4 GB is refused by its size alone, not read.
    QStringList hostile = paths;
    hostile[0x05] = write("huge.wav", wav(pattern(600, 5), 1, 1, 16, {}, 0xFFFFFFFF));
    QVERIFY(!announcementWav(hostile, QByteArray::fromHex("05ff"), 1 << 20, error));
    QVERIFY2(error.contains("huge.wav") && error.contains("hosszabb"), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestAnnouncementSound)
#include "tst_announcementsound.moc"
