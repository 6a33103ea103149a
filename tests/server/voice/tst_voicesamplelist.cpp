// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/core/serversettings.h"
#include "server/voice/voicesamplelist.h"
#include "support/scriptedprompts.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Windows-1250 bytes that are not valid UTF-8: "őrült Šárka" and a path "C:\hang\ű.wav".
const QByteArray text1250 = "\xF5r\xFClt \x8A\xE1rka";
// A hex escape takes in all hex digits that follow it; here the dot ends it. A letter from a to f
// directly after \xFB would become part of the escape.
const QByteArray path1250 = "C:\\hang\\\xFB.wav";
} // namespace

// Calls the list's click and selection handlers directly, with no widgets. The grid's cells hold
// Windows-1250 bytes, and dialogs are replaced by answers queued in prompts before the handler
// runs. Tests then look at the cells, the files written, the enabled states and the recorded
// messages. Functions ending in _data supply the rows for the test of the same name.
class TestVoiceSampleList : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void labelsRowsAndTitles();
    void loadsListFile_data();
    void loadsListFile();
    void savesAllRowsWithCrLf();
    void keepsWindows1250BytesThroughLoadAndSave();
    void saveDialogStartsInWorkdir();
    void reportsUnreadableAndUnwritableFiles();
    void refusesBuildColumnsButRemembersRow_data();
    void refusesBuildColumnsButRemembersRow();
    void picksWavFileOnEveryPathSelection();
    void clearsSelectedRowAfterAsking_data();
    void clearsSelectedRowAfterAsking();

private:
    QString writeFile(const QString &name, const QByteArray &content);
    QByteArray readFile(const QString &path);
    // Takes column, then row, the reverse of index(), and returns the stored bytes, where
    // index().data() gives decoded text.
    QByteArray cell(int column, int row) const { return list->StringGrid1.cell(column, row); }

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<ServerSettings> settings;
    std::unique_ptr<ScriptedPrompts> prompts;
    std::unique_ptr<VoiceSampleList> list;
};

void TestVoiceSampleList::init() {
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    // The settings get the temporary folder, which the save dialog test later expects as the
    // starting folder.
    settings = std::make_unique<ServerSettings>(dir->path());
    prompts = std::make_unique<ScriptedPrompts>();
    list = std::make_unique<VoiceSampleList>(*settings, *prompts);
}

void TestVoiceSampleList::cleanup() {
    // The list was built on the settings and the prompts, so it goes before them.
    list.reset();
    prompts.reset();
    settings.reset();
    dir.reset();
}

QString TestVoiceSampleList::writeFile(const QString &name, const QByteArray &content) {
    const QString path = dir->filePath(name);
    QFile file(path);
    // QVERIFY can't be used in a function that returns a value, so a failure here ends the
    // program. The file is opened without text mode, which keeps the line ends exactly as given,
    // and is closed when the function returns, before the caller uses the path.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write the test's file");
    return path;
}

QByteArray TestVoiceSampleList::readFile(const QString &path) {
    QFile file(path);
    // The marker text keeps a file that can't be opened apart from an empty one when contents are
    // compared.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

void TestVoiceSampleList::labelsRowsAndTitles() {
    QCOMPARE(list->StringGrid1.columnCount(), 5);
    // One title row and 132 samples.
    QCOMPARE(list->StringGrid1.rowCount(), 133);
    const QStringList titles = {QStringLiteral("NR."), QStringLiteral("    Szöveg"),
                                QString(67, QLatin1Char(' ')) +
                                    QStringLiteral("Hangminta-file (15625Hz, 16 bit mono PCM)"),
                                QStringLiteral("PROMSTART:"), QStringLiteral("     Hossz:")};
    for (int column = 0; column < 5; ++column)
        QCOMPARE(list->StringGrid1.index(0, column).data().toString(), titles[column]);
    QCOMPARE(cell(0, 1), QByteArray("$00."));
    // Labels are the sample number in hex, counted from 0: row 11 is sample 10, $0A, and row 132
    // is sample 131, $83.
    QCOMPARE(cell(0, 11), QByteArray("$0A."));
    QCOMPARE(cell(0, 132), QByteArray("$83."));
    QCOMPARE(list->listfile(), QString());
    // Row 0 is the title row and here means that no row has been selected yet, so clearing a row
    // is disabled.
    QCOMPARE(list->selrow(), 0);
    QVERIFY(!list->sortorles1Enabled());
    QVERIFY(!list->Ments1Enabled());
}

void TestVoiceSampleList::loadsListFile_data() {
    QTest::addColumn<int>("lineCount");
    QTest::addColumn<QByteArray>("lineEnd");
    QTest::addColumn<int>("filledRows");
    // Each row takes two lines, the text and the path, so 10 lines fill 5 rows.
    QTest::newRow("10 lines fill 5 rows and empty the rest") << 10 << QByteArray("\r\n") << 5;
    // 132 rows take 264 lines, which leaves two over.
    QTest::newRow("266 lines: the last two ignored") << 266 << QByteArray("\r\n") << 132;
    QTest::newRow("lone LF") << 10 << QByteArray("\n") << 5;
    QTest::newRow("lone CR") << 10 << QByteArray("\r") << 5;
}

void TestVoiceSampleList::loadsListFile() {
    QFETCH(int, lineCount);
    QFETCH(QByteArray, lineEnd);
    QFETCH(int, filledRows);
    // Filling all cells first shows what loading does to the rest: rows past the end of the file
    // are emptied, while columns 3 and 4 keep their content.
    for (int row = 1; row <= 132; ++row)
        for (int column = 1; column <= 4; ++column)
            list->StringGrid1.setCell(column, row, "old");
    QByteArray content;
    for (int line = 0; line < lineCount; ++line)
        content += "line " + QByteArray::number(line) + lineEnd;
    const QString path = writeFile(QStringLiteral("list.txt"), content);
    prompts->openAnswers = {path};
    // Connected just before the load, so the count below covers that call alone.
    QSignalSpy menuChanged(list.get(), &VoiceSampleList::menuChanged);

    list->Betlts2Click();

    for (int row = 1; row <= 132; ++row) {
        const bool filled = row <= filledRows;
        QCOMPARE(cell(1, row), filled ? "line " + QByteArray::number(2 * row - 2) : QByteArray());
        QCOMPARE(cell(2, row), filled ? "line " + QByteArray::number(2 * row - 1) : QByteArray());
        QCOMPARE(cell(3, row), QByteArray("old"));
        QCOMPARE(cell(4, row), QByteArray("old"));
    }
    QCOMPARE(list->listfile(), path);
    QVERIFY(list->Ments1Enabled());
    QCOMPARE(menuChanged.size(), 1);
    QCOMPARE(prompts->errors, QStringList());
}

void TestVoiceSampleList::savesAllRowsWithCrLf() {
    list->StringGrid1.setCell(1, 1, "Egy");
    list->StringGrid1.setCell(2, 1, "egy.wav");
    list->StringGrid1.setCell(3, 1, "1");
    const QString path = dir->filePath(QStringLiteral("saved.txt"));
    prompts->saveAnswers = {path};

    list->Mentsmint1Click();

    // The file has 264 lines whatever is filled in: two with content, then 262 empty ones. The "1"
    // in column 3 is not saved.
    QCOMPARE(readFile(path), "Egy\r\negy.wav\r\n" + QByteArray("\r\n").repeated(262));
    QCOMPARE(list->listfile(), path);
    QVERIFY(list->Ments1Enabled());

    // "Mentés" writes to the same file without a dialog.
    list->StringGrid1.setCell(1, 132, "Utols\xF3");
    list->Ments1Click();
    // Row 132 owns the last two lines, so its text follows 2 + 260 lines and its empty path closes
    // the file.
    QCOMPARE(readFile(path),
             "Egy\r\negy.wav\r\n" + QByteArray("\r\n").repeated(260) + "Utols\xF3\r\n\r\n");
    // One dialog for two saves: the second went to the remembered file.
    QCOMPARE(prompts->saveDialogDirs.size(), 1);
}

void TestVoiceSampleList::keepsWindows1250BytesThroughLoadAndSave() {
    QByteArray content;
    // The row number makes the texts differ, so swapped rows would show up in the comparison.
    for (int row = 1; row <= 132; ++row)
        content += text1250 + QByteArray::number(row) + "\r\n" + path1250 + "\r\n";
    prompts->openAnswers = {writeFile(QStringLiteral("in.txt"), content)};
    list->Betlts2Click();
    QCOMPARE(cell(1, 1), text1250 + "1");
    // The same cell seen as decoded text, where the bytes above must turn into the right letters.
    QCOMPARE(list->StringGrid1.index(1, 1).data().toString(), QStringLiteral("őrült Šárka1"));
    QCOMPARE(list->wavPath(0), QStringLiteral("C:\\hang\\ű.wav"));

    const QString out = dir->filePath(QStringLiteral("out.txt"));
    prompts->saveAnswers = {out};
    list->Mentsmint1Click();
    // Byte for byte the same as the input. These bytes are not valid UTF-8, so a detour through
    // that encoding would lose them.
    QCOMPARE(readFile(out), content);
}

void TestVoiceSampleList::saveDialogStartsInWorkdir() {
    // No answer is queued, which the prompts treat as a cancelled dialog; no file name may be
    // remembered from it.
    list->Mentsmint1Click(); // cancelled
    QCOMPARE(list->listfile(), QString());
    QVERIFY(!list->Ments1Enabled());
    prompts->saveAnswers = {dir->filePath(QStringLiteral("a.txt"))};
    list->Mentsmint1Click();
    // The cancelled dialog is recorded too, hence two entries, both starting in the same folder.
    QCOMPARE(prompts->saveDialogDirs, (QStringList{dir->path(), dir->path()}));
}

void TestVoiceSampleList::reportsUnreadableAndUnwritableFiles() {
    list->StringGrid1.setCell(1, 1, "kept");
    const QString missing = dir->filePath(QStringLiteral("missing.txt"));
    prompts->openAnswers = {missing};
    list->Betlts2Click();
    QCOMPARE(prompts->errors.size(), 1);
    // Just the start is compared, as the rest of the message is the system's own wording.
    QVERIFY2(prompts->errors[0].startsWith(QStringLiteral("Cannot open file %1. ").arg(missing)),
             qPrintable(prompts->errors[0]));

    // Creating a file doesn't create its parent folders, so opening this path for writing fails.
    const QString unwritable = dir->filePath(QStringLiteral("no/such/folder.txt"));
    prompts->saveAnswers = {unwritable};
    list->Mentsmint1Click();
    // The system's own description of the failure follows the path.
    QCOMPARE(prompts->errors.value(1),
             QStringLiteral("Cannot create file %1. No such file or directory").arg(unwritable));

    // Neither failure may leave a trace: the cells stay, no file name is remembered and saving
    // without a dialog stays disabled.
    QCOMPARE(cell(1, 1), QByteArray("kept"));
    QCOMPARE(list->listfile(), QString());
    QVERIFY(!list->Ments1Enabled());
}

void TestVoiceSampleList::refusesBuildColumnsButRemembersRow_data() {
    // Column 2 is left out because selecting it opens a file dialog;
    // picksWavFileOnEveryPathSelection covers it.
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("maySelect");
    QTest::newRow("label") << 0 << true;
    QTest::newRow("description") << 1 << true;
    QTest::newRow("start page") << 3 << false;
    QTest::newRow("length") << 4 << false;
}

void TestVoiceSampleList::refusesBuildColumnsButRemembersRow() {
    QFETCH(int, column);
    QFETCH(bool, maySelect);
    QSignalSpy menuChanged(list.get(), &VoiceSampleList::menuChanged);
    // The return value says whether the cell may become current. The row is remembered and the
    // menu change signalled in both cases, so a refusal is no sign that nothing happened.
    QCOMPARE(list->StringGrid1SelectCell(column, 7), maySelect);
    QCOMPARE(list->selrow(), 7);
    QVERIFY(list->sortorles1Enabled());
    QCOMPARE(menuChanged.size(), 1);
    QCOMPARE(list->StringGrid1SelectCell(column, 9), maySelect);
    QCOMPARE(list->selrow(), 9);
}

void TestVoiceSampleList::picksWavFileOnEveryPathSelection() {
    list->StringGrid1.setCell(2, 3, "old.wav");
    prompts->openAnswers = {QString()}; // cancelled
    QVERIFY(list->StringGrid1SelectCell(2, 3));
    QCOMPARE(cell(2, 3), QByteArray("old.wav"));

    prompts->openAnswers = {QStringLiteral("C:\\hang\\ű.wav")};
    QVERIFY(list->StringGrid1SelectCell(2, 3));
    // The chosen path arrives as Unicode and is stored as Windows-1250, where "ű" is the single
    // byte FB.
    QCOMPARE(cell(2, 3), path1250);
    QVERIFY(prompts->openAnswers.isEmpty());
}

void TestVoiceSampleList::clearsSelectedRowAfterAsking_data() {
    QTest::addColumn<bool>("answer");
    QTest::newRow("yes") << true;
    QTest::newRow("cancel") << false;
}

void TestVoiceSampleList::clearsSelectedRowAfterAsking() {
    QFETCH(bool, answer);
    // With no row selected the command must not even ask.
    list->sortorles1Click(); // nothing selected yet
    QCOMPARE(prompts->warnings, QStringList());

    // Row 12 is filled as a neighbour that has to survive.
    for (int column = 1; column <= 4; ++column) {
        list->StringGrid1.setCell(column, 11, "x");
        list->StringGrid1.setCell(column, 12, "y");
    }
    list->StringGrid1SelectCell(1, 11);
    // Must be set before the click, since the question is asked and answered within that call.
    prompts->warningAnswer = answer;
    list->sortorles1Click();

    // The question names the row by its label, dot included: row 11 is "$0A.".
    QCOMPARE(prompts->warnings, QStringList{QStringLiteral("Biztosan törli a $0A. sor adsatait?")});
    const QByteArray cleared = answer ? QByteArray() : QByteArray("x");
    QCOMPARE(cell(1, 11), cleared);
    QCOMPARE(cell(2, 11), cleared);
    // Even after a yes, columns 3 and 4 keep their values; the command empties the text and the
    // path.
    QCOMPARE(cell(3, 11), QByteArray("x"));
    QCOMPARE(cell(4, 11), QByteArray("x"));
    QCOMPARE(cell(1, 12), QByteArray("y"));
}

// A core application is enough, as no widget is created here.
QTEST_GUILESS_MAIN(TestVoiceSampleList)
#include "tst_voicesamplelist.moc"
