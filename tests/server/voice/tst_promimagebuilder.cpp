// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/core/serversettings.h"
#include "server/voice/promimage.h"
#include "server/voice/promimagebuilder.h"
#include "server/voice/searchstr.h"
#include "server/voice/voicesamplelist.h"
#include "support/samplewav.h"
#include "support/scriptedprompts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

namespace {
// Fills a sample's last page up to 528 bytes in the expected images.
QByteArray zeros(int size) {
    return QByteArray(size, '\0');
}

// A directory entry is four bytes, start page and page count, each with its low byte first. 132
// entries of 4 bytes fill the 528-byte directory page exactly.
QByteArray entry(quint16 start, quint16 count) {
    return le16(start) + le16(count);
}
} // namespace

// The tests put WAV paths into column 2 of the sample grid, run sszellts1Click and then compare
// four results that must agree: the image file, the directory in memory, grid columns 3 and 4, and
// the errors shown. A failed build is also checked for what it must leave alone.
class TestPromImageBuilder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test and each data row, so every build starts with an empty folder, an
    // empty grid and no image.
    void init();
    void cleanup();
    void findsMarkers_data();
    void findsMarkers();
    void buildsImage_data();
    void buildsImage();
    void refusesUnusableFile_data();
    void refusesUnusableFile();
    void refusesImageTooLargeToDownload_data();
    void refusesImageTooLargeToDownload();
    void failingBuildKeepsPreviousImage();
    void reportsUnwritableImageFile_data();
    void reportsUnwritableImageFile();
    void refusesBuildDuringDownload();

private:
    QString writeWav(const QString &name, const QByteArray &content);
    QString imagePath() const { return dir->filePath(QStringLiteral("PROMDATA.PRO")); }
    QByteArray imageFile() const;
    QByteArray column(int column, int row) const { return list->StringGrid1.cell(column, row); }

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<ServerSettings> settings;
    std::unique_ptr<ScriptedPrompts> prompts;
    std::unique_ptr<VoiceSampleList> list;
    std::unique_ptr<PromImage> image;
    std::unique_ptr<PromImageBuilder> builder;
};

void TestPromImageBuilder::init() {
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    settings = std::make_unique<ServerSettings>(dir->path());
    prompts = std::make_unique<ScriptedPrompts>();
    list = std::make_unique<VoiceSampleList>(*settings, *prompts);
    image = std::make_unique<PromImage>();
    builder = std::make_unique<PromImageBuilder>(*settings, *list, *image, *prompts);
}

void TestPromImageBuilder::cleanup() {
    // The builder refers to the other objects, and the list to the settings and prompts, so they
    // go in the reverse order of their creation, with the folder last.
    builder.reset();
    image.reset();
    list.reset();
    prompts.reset();
    settings.reset();
    dir.reset();
}

QString TestPromImageBuilder::writeWav(const QString &name, const QByteArray &content) {
    const QString path = dir->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write the test's WAV file");
    return path;
}

QByteArray TestPromImageBuilder::imageFile() const {
    QFile file(imagePath());
    // The text for a missing file differs from an empty result, because an image without samples
    // is a file of zero bytes that must exist.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// The search covers the first 255 bytes, and the whole marker has to lie inside them: four letters
// at offset 251 end at 255 and are found, at 252 they are not. The last row has a buffer shorter
// than the marker, which must give -1 without reading past its end.
void TestPromImageBuilder::findsMarkers_data() {
    QTest::addColumn<QByteArray>("buffer");
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<int>("offset");
    QTest::newRow("at the start") << QByteArray("data....") << QByteArray("data") << 0;
    QTest::newRow("the first of two") << QByteArray("xxdataxxdata") << QByteArray("data") << 2;
    QTest::newRow("case counts") << QByteArray("DATAdata") << QByteArray("data") << 4;
    QTest::newRow("ending at byte 255")
        << QByteArray(251, 'x') + "data" << QByteArray("data") << 251;
    QTest::newRow("reaching past byte 255")
        << QByteArray(252, 'x') + "data" << QByteArray("data") << -1;
    QTest::newRow("partly there") << QByteArray("WAVEfm") << QByteArray("WAVEfmt ") << -1;
}

void TestPromImageBuilder::findsMarkers() {
    QFETCH(QByteArray, buffer);
    QFETCH(QByteArray, pattern);
    QFETCH(int, offset);
    QCOMPARE(searchstr(buffer, pattern), offset);
}

using Rows = QList<int>; // per grid row from row 1: index of its WAV file, -1 for none

void TestPromImageBuilder::buildsImage_data() {
    QTest::addColumn<QList<QByteArray>>("wavs");
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<QByteArray>("listedEntries"); // directory entries of the listed rows
    QTest::addColumn<int>("prompages");
    QTest::addColumn<QList<QByteArray>>("lengths"); // column 4 of the listed rows
    QTest::addColumn<QByteArray>("imageBytes");

    // With nothing listed the image is still one page, the directory, and the file is empty.
    QTest::newRow("no file at all") << QList<QByteArray>{} << Rows{} << QByteArray() << 1
                                    << QList<QByteArray>{} << QByteArray();

    // Samples start at page 1 because page 0 is the directory. 600 bytes take 2 pages with 456
    // zeros, 528 take 1 with none, and 1001 lose the odd last byte and take 2 with 56 zeros. The
    // starts are thus 1, 3 and 4, and the total is 6.
    const QByteArray a = pattern(600, 1), b = pattern(528, 2), c = pattern(1001, 3);
    QTest::newRow("600, 528 and 1001 bytes")
        << QList<QByteArray>{wav(a), wav(b), wav(c)} << Rows{0, 1, 2}
        << entry(1, 2) + entry(3, 1) + entry(4, 2) << 6 << QList<QByteArray>{"1056", "528", "1056"}
        << a + zeros(456) + b + c.left(1000) + zeros(56);

    // An empty row keeps its directory entry, with count 0 and the page where the next sample
    // starts, so the rows after it keep their numbers.
    QTest::newRow("an empty row between two samples")
        << QList<QByteArray>{wav(a), wav(b)} << Rows{0, -1, 1}
        << entry(1, 2) + entry(3, 0) + entry(3, 1) << 4 << QList<QByteArray>{"1056", "0", "528"}
        << a + zeros(456) + b;

    const QByteArray eightBit = pattern(300, 9);
    QTest::newRow("8-bit mono copied in pairs")
        << QList<QByteArray>{wav(eightBit, 1, 1, 8)} << Rows{0} << entry(1, 1) << 2
        << QList<QByteArray>{"528"} << eightBit + zeros(228);

    // The 44-byte header and 211 data bytes make 255, the shortest file accepted. The odd last
    // byte is dropped, leaving 210 bytes and 318 zeros.
    const QByteArray shortest = pattern(211, 4);
    QTest::newRow("exactly 255 bytes long")
        << QList<QByteArray>{wav(shortest)} << Rows{0} << entry(1, 1) << 2
        << QList<QByteArray>{"528"} << shortest.left(210) + zeros(318);

    // A LIST chunk whose text holds "data" followed by what reads as a size of 6: the
    // first "data" is taken, so the six bytes after it are the sample.
    const QByteArray listChunk = "LIST" + le32(18) + "INFOdata" + le32(6) + "abcdef";
    QTest::newRow("\"data\" inside an earlier chunk")
        << QList<QByteArray>{wav(pattern(528, 5), 1, 1, 16, listChunk)} << Rows{0} << entry(1, 1)
        << 2 << QList<QByteArray>{"528"} << QByteArray("abcdef") + zeros(522);

    // More than the 1 MB the build copies at once, then a smaller sample after it.
    const QByteArray large = pattern(1100000, 6);
    QTest::newRow("a sample larger than one copy")
        << QList<QByteArray>{wav(large), wav(b)} << Rows{0, 1} << entry(1, 2084) + entry(2085, 1)
        << 2086 << QList<QByteArray>{"1100352", "528"} << large + zeros(352) + b;

    // A file listed twice is stored twice, and the rows do not share pages.
    QTest::newRow("the same file twice")
        << QList<QByteArray>{wav(a)} << Rows{0, 0} << entry(1, 2) + entry(3, 2) << 5
        << QList<QByteArray>{"1056", "1056"} << a + zeros(456) + a + zeros(456);
}

void TestPromImageBuilder::buildsImage() {
    QFETCH(QList<QByteArray>, wavs);
    QFETCH(Rows, rows);
    QFETCH(QByteArray, listedEntries);
    QFETCH(int, prompages);
    QFETCH(QList<QByteArray>, lengths);
    QFETCH(QByteArray, imageBytes);

    QStringList paths;
    for (int i = 0; i < wavs.size(); ++i)
        paths << writeWav(QStringLiteral("s%1.wav").arg(i), wavs[i]);
    for (int row = 0; row < rows.size(); ++row)
        if (rows[row] >= 0)
            list->StringGrid1.setCell(2, row + 1, paths[rows[row]].toUtf8());
    // A stale image file is replaced.
    writeWav(QStringLiteral("PROMDATA.PRO"), "stale");

    QVERIFY(builder->sszellts1Click());

    QCOMPARE(prompts->errors, QStringList());
    QCOMPARE(image->prompages(), prompages);
    QByteArray expectedDirectory = listedEntries;
    // Rows without a sample after the last listed one point just past the end with count 0. In the
    // 6-page image, rows 4 to 132 each hold 6 and 0.
    while (expectedDirectory.size() < 528)
        expectedDirectory += entry(quint16(prompages), 0);
    QCOMPARE(image->promdir(), expectedDirectory);
    QCOMPARE(imageFile(), imageBytes);
    // The image is built under the name ending in .new, and nothing of it may remain after a good
    // build.
    QVERIFY(!QFile::exists(imagePath() + QStringLiteral(".new")));
    for (int row = 1; row <= 132; ++row) {
        const QByteArray directoryEntry = expectedDirectory.mid(4 * (row - 1), 4);
        QCOMPARE(column(3, row),
                 QByteArray::number(qFromLittleEndian<quint16>(directoryEntry.constData())));
        // Column 4 holds the length rounded up to whole pages, not the sample's own length: 600
        // bytes show as 1056.
        QCOMPARE(column(4, row), row <= lengths.size() ? lengths[row - 1] : QByteArray("0"));
    }
    QVERIFY(image->Letlts1Enabled());
    // The caption counts the file's bytes and so leaves out the directory page.
    QCOMPARE(image->sizeCaption(), QStringLiteral("PROM Méret:%1").arg(imageBytes.size()));
}

// The first row is 44 + 210 = 254 bytes, one too few. The "pad " chunk takes 228 bytes and pushes
// the "data" marker from offset 36 to 264, beyond the searched range. The last file states 1000
// data bytes but holds 600.
void TestPromImageBuilder::refusesUnusableFile_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("error"); // %1 stands for the file's path

    QTest::newRow("shorter than 255 bytes")
        << wav(pattern(210, 1)) << QStringLiteral("Read beyond end of file %1.");
    QTest::newRow("stereo") << wav(pattern(600, 1), 1, 2)
                            << QStringLiteral("Csak mono csatorna exportálható!");
    QTest::newRow("another format tag")
        << wav(pattern(600, 1), 3) << QStringLiteral("Nem RAW-PCM formátum");
    QTest::newRow("no \"WAVEfmt \" marker")
        << wav(pattern(600, 1)).replace("WAVEfmt ", "WAVEfmt_")
        << QStringLiteral("A(z) %1 file első 255 bájtjában nem található a \"WAVEfmt \" "
                          "jelölés: nem használható WAV file!");
    QTest::newRow("no \"data\" marker within 255 bytes")
        << wav(pattern(600, 1), 1, 1, 16, "pad " + le32(220) + QByteArray(220, ' '))
        << QStringLiteral("A(z) %1 file első 255 bájtjában nem található a \"data\" "
                          "jelölés: nem használható WAV file!");
    QTest::newRow("ends before its data size") << wav(pattern(600, 1), 1, 1, 16, {}, 1000)
                                               << QStringLiteral("Read beyond end of file %1.");
}

void TestPromImageBuilder::refusesUnusableFile() {
    QFETCH(QByteArray, content);
    QFETCH(QString, error);
    list->StringGrid1.setCell(2, 1,
                              writeWav(QStringLiteral("good.wav"), wav(pattern(528, 1))).toUtf8());
    const QString bad = writeWav(QStringLiteral("bad.wav"), content);
    list->StringGrid1.setCell(2, 2, bad.toUtf8());
    // Row 3 comes after the bad file. Its old value must survive, which shows that the build stops
    // at the first unusable sample.
    list->StringGrid1.setCell(3, 3, "77"); // from an earlier build

    QVERIFY(!builder->sszellts1Click());

    // The path is put in with replace and not arg, because some of the messages have no %1. The
    // copy is needed as replace changes the string it is called on.
    QCOMPARE(prompts->errors, QStringList{QString(error).replace(QStringLiteral("%1"), bad)});
    QVERIFY(!QFile::exists(imagePath()));
    QVERIFY(!QFile::exists(imagePath() + QStringLiteral(".new")));
    QCOMPARE(image->prompages(), 0);
    QCOMPARE(image->promdir(), zeros(528));
    QVERIFY(!image->Letlts1Enabled());
    QCOMPARE(image->sizeCaption(), QStringLiteral(" "));
    // The grid is filled while the samples are checked: row 1 is complete, and row 2 already has
    // its start page although its file was refused.
    QCOMPARE(column(3, 1), QByteArray("1"));
    QCOMPARE(column(4, 1), QByteArray("528"));
    QCOMPARE(column(3, 2), QByteArray("2"));
    QCOMPARE(column(3, 3), QByteArray("77"));
}

// The download header has three size bytes, so an image must stay below 16,777,216 bytes. 31775
// pages are 16,777,200 bytes and fit, 31776 are 16,777,728 and do not. The directory page counts
// too: 1 + 31000 + 774 = 31775. A sample's page count has 16 bits in the directory, hence the
// separate limit of 65535.
void TestPromImageBuilder::refusesImageTooLargeToDownload_data() {
    QTest::addColumn<qint64>("firstSize");
    QTest::addColumn<qint64>("secondSize");
    QTest::addColumn<QString>("error"); // %1 the second file's path
    QTest::addColumn<int>("prompages"); // 0: refused

    QTest::newRow("31,775 pages fit") << 31000LL * 528 << 774LL * 528 - 1 << QString() << 31775;
    // The message numbers the samples from zero, so the file in grid row 2 is named $01.
    QTest::newRow("31,776 pages do not")
        << 31000LL * 528 << 775LL * 528
        << QStringLiteral("A PROM kép túl nagy: a(z) $01. sorral már 31776 lap lenne, "
                          "legfeljebb 31775 lap tölthető le!")
        << 0;
    QTest::newRow("a sample of 65,536 pages")
        << 528LL << 65536LL * 528
        << QStringLiteral("A(z) %1 hangminta túl hosszú: 65536 lapot foglalna, egy minta "
                          "legfeljebb 65535 lap lehet!")
        << 0;
}

void TestPromImageBuilder::refusesImageTooLargeToDownload() {
    QFETCH(qint64, firstSize);
    QFETCH(qint64, secondSize);
    QFETCH(QString, error);
    QFETCH(int, prompages);
    // Resized files read back as zeros and take no room on the disk.
    QStringList paths;
    for (qint64 size : {firstSize, secondSize}) {
        const QString path = writeWav(QStringLiteral("s%1.wav").arg(paths.size()),
                                      wav(QByteArray(211, '\0'), 1, 1, 16, {}, size));
        // The header already states the full size, and the file is stretched to match it, so its
        // length passes the check and the page limits decide the outcome.
        QVERIFY(QFile::resize(path, 44 + size));
        paths << path;
        // The path was added just before, so the list's size is the grid row: 1 for the first file
        // and 2 for the second.
        list->StringGrid1.setCell(2, paths.size(), path.toUtf8());
    }

    QCOMPARE(builder->sszellts1Click(), prompages > 0);

    QCOMPARE(image->prompages(), prompages);
    if (prompages > 0) {
        QCOMPARE(prompts->errors, QStringList());
        // The file is one page smaller than the image because the directory stays in memory.
        QCOMPARE(QFileInfo(imagePath()).size(), qint64(prompages - 1) * 528);
    } else {
        QCOMPARE(prompts->errors,
                 QStringList{QString(error).replace(QStringLiteral("%1"), paths[1])});
        QVERIFY(!QFile::exists(imagePath()));
    }
}

void TestPromImageBuilder::failingBuildKeepsPreviousImage() {
    const QByteArray sample = pattern(1000, 7);
    const QString path = writeWav(QStringLiteral("s.wav"), wav(sample));
    list->StringGrid1.setCell(2, 1, path.toUtf8());
    QVERIFY(builder->sszellts1Click());
    const QByteArray builtDirectory = image->promdir();

    // Cut short, the file still has a header to check but not the data it states.
    QVERIFY(QFile::resize(path, 44 + 300));

    QVERIFY(!builder->sszellts1Click());

    QCOMPARE(prompts->errors, QStringList{QStringLiteral("Read beyond end of file %1.").arg(path)});
    // File, directory, page count and caption all have to stay those of the first build: 1000
    // bytes and 56 zeros in 2 pages, plus the directory, make 3.
    QCOMPARE(imageFile(), sample + zeros(56));
    QCOMPARE(image->promdir(), builtDirectory);
    QCOMPARE(image->prompages(), 3);
    QCOMPARE(image->sizeCaption(), QStringLiteral("PROM Méret:1056"));
    QVERIFY(image->Letlts1Enabled());
}

void TestPromImageBuilder::reportsUnwritableImageFile_data() {
    QTest::addColumn<QString>("directoryInTheWay");
    QTest::newRow("the unfinished image can't be created") << QStringLiteral("PROMDATA.PRO.new");
    QTest::newRow("the finished image can't be put in place") << QStringLiteral("PROMDATA.PRO");
}

void TestPromImageBuilder::reportsUnwritableImageFile() {
    QFETCH(QString, directoryInTheWay);
    // A first image of one 1001-byte sample, built and kept in memory.
    list->StringGrid1.setCell(2, 1,
                              writeWav(QStringLiteral("s.wav"), wav(pattern(1001, 1))).toUtf8());
    QVERIFY(builder->sszellts1Click());
    const QByteArray builtDirectory = image->promdir();
    QVERIFY(QFile::remove(imagePath()));
    // The folder gets a child so that it is not empty, which keeps it from being removed or
    // replaced to make room for the file.
    QVERIFY(QDir(dir->path()).mkpath(directoryInTheWay + QStringLiteral("/kept")));
    // The next build lists a shorter sample in row 1 and another in row 3.
    list->StringGrid1.setCell(2, 1,
                              writeWav(QStringLiteral("t.wav"), wav(pattern(600, 1))).toUtf8());
    list->StringGrid1.setCell(2, 3,
                              writeWav(QStringLiteral("u.wav"), wav(pattern(528, 2))).toUtf8());

    QVERIFY(!builder->sszellts1Click());

    QCOMPARE(prompts->errors.size(), 1);
    // Both rows expect the name of the finished image, even where the folder blocks the .new file.
    // A reason follows the fixed text, so only the start is compared.
    QVERIFY2(
        prompts->errors[0].startsWith(QStringLiteral("Cannot create file %1. ").arg(imagePath())),
        qPrintable(prompts->errors[0]));
    QVERIFY(QFileInfo(dir->filePath(directoryInTheWay)).isDir());
    // When the last step fails, the finished .new file has to be cleaned up. In the other row that
    // name belongs to the blocking folder, which must remain.
    if (directoryInTheWay == QStringLiteral("PROMDATA.PRO"))
        QVERIFY(!QFile::exists(imagePath() + QStringLiteral(".new")));
    // The first image stays in memory, and the grid still describes it.
    QCOMPARE(image->promdir(), builtDirectory);
    QCOMPARE(image->prompages(), 3);
    QCOMPARE(image->sizeCaption(), QStringLiteral("PROM Méret:1056"));
    QVERIFY(image->Letlts1Enabled());
    QCOMPARE(column(3, 1), QByteArray("1"));
    QCOMPARE(column(4, 1), QByteArray("1056"));
    // Row 1 alone would not reveal a grid updated too early, as 600 bytes also take 1056. Row 3
    // would then show 528 and the rows after it page 4, but all have to show page 3 and length 0.
    for (int row = 2; row <= 132; ++row) {
        QCOMPARE(column(3, row), QByteArray("3"));
        QCOMPARE(column(4, row), QByteArray("0"));
    }
}

void TestPromImageBuilder::refusesBuildDuringDownload() {
    writeWav(QStringLiteral("PROMDATA.PRO"), "being sent");
    image->setDownloadRunning(true);

    QVERIFY(!builder->sszellts1Click());

    QCOMPARE(prompts->errors,
             QStringList{
                 QStringLiteral("Hangletöltés folyamatban: a PROM kép most nem állítható össze!")});
    QCOMPARE(imageFile(), QByteArray("being sent"));
    // An empty cell shows that the refusal comes before the grid is touched. The file being sent
    // must keep its content too.
    QCOMPARE(column(3, 1), QByteArray());
    QCOMPARE(image->prompages(), 0);
}

QTEST_GUILESS_MAIN(TestPromImageBuilder)
#include "tst_promimagebuilder.moc"
