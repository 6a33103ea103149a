// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/core/serversettings.h"
#include "server/core/texttables.h"
#include "support/scriptedprompts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// The three text tables: loading buttontext.txt and irodak.txt and saving them.
class TestTextTables : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this before every test function and every data row, so files written by one
    // case are not there for the next.
    void init();
    void loadsFiles_data();
    void loadsFiles();
    void missingNamesFileStopsLoading();
    void missingBothFilesReportsBoth();
    void missingButtonFileKeepsNames();
    void savesNineteenAndEightLines();
    void unwritableButtonFileStopsSaving();
    void keepsWindows1250Bytes();

private:
    void writeFile(const QString &name, const QByteArray &content);
    QByteArray readFile(const QString &name);

    // The folder is declared first and so destroyed last, after the settings that point into it.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<ServerSettings> settings;
    ScriptedPrompts prompts;
};

void TestTextTables::init() {
    dir = std::make_unique<QTemporaryDir>();
    settings = std::make_unique<ServerSettings>(dir->path());
    // The prompts are a member that outlives each test, so errors collected by the previous one
    // must be dropped.
    prompts = ScriptedPrompts();
}

void TestTextTables::writeFile(const QString &name, const QByteArray &content) {
    QFile file(dir->filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The content is flushed and the file closed when file goes out of scope, so a load right
    // after this call sees all of it.
    file.write(content);
}

QByteArray TestTextTables::readFile(const QString &name) {
    QFile file(dir->filePath(name));
    // The marker keeps a file that can't be opened apart from an empty one, which gives an empty
    // array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void TestTextTables::loadsFiles_data() {
    QTest::addColumn<QByteArray>("buttons");
    QTest::addColumn<QStringList>("expected"); // b1 first, b1 second, b2..., then headers

    // The file is read as two lines per button for eight buttons, then three header lines, 19 in
    // all. Here e is the first line of button 3, and the other 14 texts stay empty without making
    // the load fail.
    QTest::newRow("five lines fill buttons 1, 2 and the first line of 3")
        << QByteArray("a\r\nb\r\nc\r\nd\r\ne\r\n")
        << QStringList{"a", "b", "c", "d", "e", "", "", "", "", "",
                       "",  "",  "",  "",  "",  "", "", "", ""};
    QStringList all;
    // The same 19 lines with each line ending must give the same texts.
    QByteArray crLf, lf, cr;
    for (int line = 0; line < 19; ++line) {
        all << QStringLiteral("L%1").arg(line);
        crLf += "L" + QByteArray::number(line) + "\r\n";
        lf += "L" + QByteArray::number(line) + "\n";
        cr += "L" + QByteArray::number(line) + "\r";
    }
    QTest::newRow("19 lines CR LF") << crLf << all;
    QTest::newRow("19 lines LF") << lf << all;
    QTest::newRow("19 lines CR") << cr << all;
    QTest::newRow("lines beyond 19 ignored") << crLf + "extra\r\n" << all;
}

void TestTextTables::loadsFiles() {
    QFETCH(QByteArray, buttons);
    QFETCH(QStringList, expected);
    // load fails without a names file, so one is written even though the rows vary only the button
    // texts.
    writeFile(QStringLiteral("irodak.txt"), "Anna\r\nBela\r\n");
    writeFile(QStringLiteral("buttontext.txt"), buttons);

    TextTables tables(*settings, prompts);
    QVERIFY(tables.load());
    QVERIFY(prompts.errors.isEmpty());
    QStringList got;
    // Collects the texts in the order of the file: 16 button lines, then the 3 headers.
    for (int button = 0; button < 8; ++button)
        got << QString::fromLatin1(tables.buttonText(button, 0))
            << QString::fromLatin1(tables.buttonText(button, 1));
    for (int line = 0; line < 3; ++line)
        got << QString::fromLatin1(tables.headerLine(line));
    QCOMPARE(got, expected);
    QCOMPARE(tables.counterName(0), QByteArray("Anna"));
    QCOMPARE(tables.counterName(1), QByteArray("Bela"));
    // A names file with fewer than eight lines is accepted, and the remaining names are empty.
    QCOMPARE(tables.counterName(2), QByteArray());
}

void TestTextTables::missingNamesFileStopsLoading() {
    writeFile(QStringLiteral("buttontext.txt"), "a\r\nb\r\n");
    TextTables tables(*settings, prompts);
    QVERIFY(!tables.load());
    QCOMPARE(prompts.errors,
             QStringList{"Cannot open file " + dir->filePath(QStringLiteral("irodak.txt")) + "."});
    // Without the names file, the button texts are not taken over even though their file is there.
    QCOMPARE(tables.buttonText(0, 0), QByteArray());
}

void TestTextTables::missingBothFilesReportsBoth() {
    TextTables tables(*settings, prompts);
    // The first missing file doesn't end the check: both are reported in one load, the names file
    // first.
    QVERIFY(!tables.load());
    QCOMPARE(
        prompts.errors,
        QStringList({"Cannot open file " + dir->filePath(QStringLiteral("irodak.txt")) + ".",
                     "Cannot open file " + dir->filePath(QStringLiteral("buttontext.txt")) + "."}));
}

void TestTextTables::missingButtonFileKeepsNames() {
    writeFile(QStringLiteral("irodak.txt"), "Anna\r\n");
    TextTables tables(*settings, prompts);
    QVERIFY(!tables.load());
    QCOMPARE(prompts.errors, QStringList{"Cannot open file " +
                                         dir->filePath(QStringLiteral("buttontext.txt")) + "."});
    // The reverse of missingNamesFileStopsLoading: names that were read stay in the table although
    // load returns false.
    QCOMPARE(tables.counterName(0), QByteArray("Anna"));
}

void TestTextTables::savesNineteenAndEightLines() {
    TextTables tables(*settings, prompts);
    tables.buttonGrid.setCell(1, 1, "first");
    tables.buttonGrid.setCell(2, 8, "last second");
    // Header rows count from 0, so row 2 is the third header line.
    tables.headerGrid.setCell(0, 2, "head3");
    // Names are in column 1 with rows from 0, so row 7 is the eighth name.
    tables.namesGrid.setCell(1, 7, "Eighth");
    // A liveness mark is for display only: the names file compared below must hold no trace of it.
    tables.setLivenessMark(0, "A");
    QVERIFY(tables.save());

    // Empty cells are written as empty lines, because a text is known only by its line number: 1 +
    // 14 + 1 button lines, then two empty headers and the third.
    QCOMPARE(readFile(QStringLiteral("buttontext.txt")),
             QByteArray("first\r\n") + QByteArray("\r\n").repeated(14) + "last second\r\n" +
                 "\r\n\r\nhead3\r\n");
    QCOMPARE(readFile(QStringLiteral("irodak.txt")), QByteArray("\r\n").repeated(7) + "Eighth\r\n");
}

void TestTextTables::unwritableButtonFileStopsSaving() {
    // A folder in the file's place makes the replacement fail.
    QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("buttontext.txt")));
    TextTables tables(*settings, prompts);
    QVERIFY(!tables.save());
    QCOMPARE(prompts.errors, QStringList{"Cannot create file " +
                                         dir->filePath(QStringLiteral("buttontext.txt")) + "."});
    // The button file is saved first, and its failure ends the save before the names file is
    // created.
    QVERIFY(!QFile::exists(dir->filePath(QStringLiteral("irodak.txt"))));
}

void TestTextTables::keepsWindows1250Bytes() {
    // In Windows-1250 these bytes are Ü, é and ő. A hex escape takes in every hex digit that
    // follows, so this literal works only because g and z are not hex digits.
    const QByteArray hungarian("\xdcgyint\xe9z\xf5");
    writeFile(QStringLiteral("irodak.txt"), hungarian + "\r\n");
    // An empty button file is enough for load to succeed, a missing one is not.
    writeFile(QStringLiteral("buttontext.txt"), "");
    TextTables tables(*settings, prompts);
    QVERIFY(tables.load());
    // The grid decodes the stored bytes for display. 0xF5 would come out as õ if it were read as
    // Latin-1.
    QCOMPARE(tables.namesGrid.data(tables.namesGrid.index(0, 1)).toString(),
             QStringLiteral("Ügyintéző"));
    QVERIFY(tables.save());
    // Compares the first line only, since the seven empty names follow it. The bytes must come
    // back unchanged, not as UTF-8.
    QCOMPARE(readFile(QStringLiteral("irodak.txt")).left(hungarian.size() + 2), hungarian + "\r\n");
}

QTEST_GUILESS_MAIN(TestTextTables)
#include "tst_texttables.moc"
