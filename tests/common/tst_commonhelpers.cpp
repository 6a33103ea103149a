// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/centerstring.h"
#include "common/codepage.h"
#include "common/decimalfield.h"
#include "common/textfile.h"

#include <QTemporaryDir>
#include <QtTest>

// Checks the shared text and file helpers: centring, number fields, line splitting and joining,
// the code page and whole-file writing. Qt Test runs a slot once for each row of the `_data` slot
// with the same name, and the slot fetches the row's columns by name and type. The other slots run
// once, and the file tests each work in a temporary folder that is removed when they end. The
// slots share no state, so their order does not matter.
class TestCommonHelpers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void centersText_data();
    void centersText();
    void alignsDecimalFields_data();
    void alignsDecimalFields();
    void splitsLines_data();
    void splitsLines();
    void joinsLinesWithCrLf();
    void convertsWindows1250();
    void writesFileWhole();
    void reportsUnwritableFile();
};

void TestCommonHelpers::centersText_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QByteArray>("expected");
    // The text has three bytes, its trailing space included, so 9 of the 12 are padding: 9 / 2 = 4
    // go in front and 5 behind.
    QTest::newRow("odd padding puts the smaller half in front")
        << QByteArray("PE ") << 12 << QByteArray("    PE      ");
    QTest::newRow("even padding") << QByteArray("AB") << 6 << QByteArray("  AB  ");
    // One byte of padding halves to 0 in front and 1 behind.
    QTest::newRow("one short") << QByteArray("ABC") << 4 << QByteArray("ABC ");
    QTest::newRow("exactly the width") << QByteArray("ABCD") << 4 << QByteArray("ABCD");
    // The width is a minimum: a longer text comes back whole and is not cut.
    QTest::newRow("longer than the width") << QByteArray("ABCDEF") << 4 << QByteArray("ABCDEF");
    QTest::newRow("empty") << QByteArray() << 3 << QByteArray("   ");
}

void TestCommonHelpers::centersText() {
    QFETCH(QByteArray, text);
    QFETCH(int, width);
    QFETCH(QByteArray, expected);
    QCOMPARE(centerstring(text, width), expected);
}

// Right alignment with spaces. A number wider than its field keeps all its digits, so callers can
// get more bytes than they asked for.
void TestCommonHelpers::alignsDecimalFields_data() {
    QTest::addColumn<long long>("value");
    QTest::addColumn<int>("width");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("7 in 3") << 7LL << 3 << QByteArray("  7");
    QTest::newRow("17 in 3") << 17LL << 3 << QByteArray(" 17");
    QTest::newRow("999 in 3") << 999LL << 3 << QByteArray("999");
    QTest::newRow("1000 in 3 takes four") << 1000LL << 3 << QByteArray("1000");
    QTest::newRow("0 in 1") << 0LL << 1 << QByteArray("0");
    QTest::newRow("101 in 2") << 101LL << 2 << QByteArray("101");
}

void TestCommonHelpers::alignsDecimalFields() {
    QFETCH(long long, value);
    QFETCH(int, width);
    QFETCH(QByteArray, expected);
    QCOMPARE(decimalField(value, width), expected);
    // Does not depend on the row. The dashes are as long as a three-wide number field, so they can
    // stand in its place.
    QCOMPARE(noTicketText, QByteArray("---"));
}

void TestCommonHelpers::splitsLines_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QList<QByteArray>>("expected");
    const QList<QByteArray> three = {"a", "b", "c"};
    QTest::newRow("CR LF") << QByteArray("a\r\nb\r\nc\r\n") << three;
    QTest::newRow("LF") << QByteArray("a\nb\nc\n") << three;
    QTest::newRow("CR") << QByteArray("a\rb\rc\r") << three;
    QTest::newRow("no ending on the last line") << QByteArray("a\r\nb\nc") << three;
    // CR LF counts as one ending, but CR CR LF as two. The content splits into "" before CR LF, ""
    // before LF, "x" before CR and "" before the last CR LF.
    QTest::newRow("empty lines kept")
        << QByteArray("\r\n\nx\r\r\n") << QList<QByteArray>{"", "", "x", ""};
    // No content means no lines, not one empty line.
    QTest::newRow("empty file") << QByteArray() << QList<QByteArray>{};
}

void TestCommonHelpers::splitsLines() {
    QFETCH(QByteArray, content);
    QFETCH(QList<QByteArray>, expected);
    QCOMPARE(splitLines(content), expected);
}

// Every line gets an ending, the last one included, and an empty list gives no bytes at all.
void TestCommonHelpers::joinsLinesWithCrLf() {
    QCOMPARE(joinLines({"a", "", "b"}), QByteArray("a\r\n\r\nb\r\n"));
    QCOMPARE(joinLines({}), QByteArray());
}

// The letters are chosen to tell code pages apart: Latin-1 has no ő or ű, and ISO 8859-2 has Š at
// a different byte than 0x8A.
void TestCommonHelpers::convertsWindows1250() {
    const QString text = QStringLiteral("Ügyintéző ŐŰ őű Š");
    const QByteArray bytes = toCodepage(text);
    QCOMPARE(bytes, QByteArray("\xdcgyint\xe9z\xf5 \xd5\xdb \xf5\xfb \x8a"));
    QCOMPARE(fromCodepage(bytes), text);
}

void TestCommonHelpers::writesFileWhole() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.txt"));
    QVERIFY(writeWholeFile(path, "old"));
    // A second write must replace the first. Appending would leave "oldnew content".
    QVERIFY(writeWholeFile(path, "new content"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("new content"));
}

// The folder "missing" does not exist, so the write has to return false rather than create it.
void TestCommonHelpers::reportsUnwritableFile() {
    QTemporaryDir dir;
    QVERIFY(!writeWholeFile(dir.filePath(QStringLiteral("missing/f.txt")), "x"));
}

QTEST_GUILESS_MAIN(TestCommonHelpers)
#include "tst_commonhelpers.moc"
