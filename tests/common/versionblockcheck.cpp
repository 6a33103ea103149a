// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/versioninfo.h"
#include "support/scriptedprompts.h"

#include <QLocale>
#include <QtTest>

// The version block a program ships, as the build compiled it in: this test is built once
// per program with that program's block (PROGRAM names it) and run on a Hungarian system.
class TestVersionBlock : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void hungarianSystemGives040E();
    void blockIsHungarianCodePage1250();
    void holdsEveryValue_data();
    void holdsEveryValue();
    void boxShowsTheVersionLine();
};

namespace {
struct Expected {
    // Matched against PROGRAM in expected(), and also the value wanted for OriginalFilename and
    // ProductName.
    const char *program;
    QString description, fileVersion, comments;
};
// Written here from the release's own data, not from the build files under test.
const Expected expectedBlocks[] = {
    {"Vorenta", QStringLiteral("Központi Server"), QStringLiteral("1.0.0.2"),
     QStringLiteral("Ügyfélhívó rendszer központja")},
    {"Tellamo", QStringLiteral("Ügyintézői terminál"), QStringLiteral("1.1.0.0"),
     QStringLiteral("Ügyfélhívó rendszer terminálja")},
};

// Finds the row for the program this test was built for. The reference stays valid because the
// table is static. qFatal aborts, so a program without a row stops the run instead of being
// compared with another's values.
const Expected &expected() {
    for (const Expected &block : expectedBlocks) {
        if (qstrcmp(block.program, PROGRAM) == 0)
            return block;
    }
    qFatal("no expected version block for %s", PROGRAM);
}

const QString copyright = QStringLiteral("Copyright (C) 2026");
} // namespace

void TestVersionBlock::hungarianSystemGives040E() {
    // The lookups below pass systemLanguageId(), so under another locale they would read empty
    // values; this check shows that cause directly.
    QCOMPARE(QLocale::system().language(), QLocale::Hungarian);
    QCOMPARE(systemLanguageId(), quint16(0x040E));
}

void TestVersionBlock::blockIsHungarianCodePage1250() {
    // Stops here on a null pointer, before the next line reads through it.
    QVERIFY(programVersionResource);
    QCOMPARE(programVersionResource->blockName, "040E04E2");
}

void TestVersionBlock::holdsEveryValue_data() {
    const Expected &block = expected();
    const QString program = QString::fromLatin1(block.program);
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::newRow("CompanyName") << "CompanyName"
                                 << QStringLiteral("Ügyfélhívó rendszer fejlesztői");
    QTest::newRow("FileDescription") << "FileDescription" << block.description;
    QTest::newRow("FileVersion") << "FileVersion" << block.fileVersion;
    QTest::newRow("LegalCopyright") << "LegalCopyright" << copyright;
    QTest::newRow("OriginalFilename") << "OriginalFilename" << program;
    QTest::newRow("ProductName") << "ProductName" << program;
    QTest::newRow("Comments") << "Comments" << block.comments;
}

void TestVersionBlock::holdsEveryValue() {
    QFETCH(QString, name);
    QFETCH(QString, value);
    // A fresh object for each row, so no value can be left over from an earlier lookup.
    VersionInfo info;
    info.getversion(programVersionResource, systemLanguageId());
    QCOMPARE(info.GetVerValue(name), value);
}

void TestVersionBlock::boxShowsTheVersionLine() {
    const Expected &block = expected();
    VersionInfo info;
    ScriptedPrompts prompts;
    // info is passed in unfilled, with no getversion call before, so the text has to come from the
    // block handed over here.
    showVersionBox(info, programVersionResource, prompts);
    const QString line = QLatin1Char('\'') + block.description + QStringLiteral("'   ") +
                         QString::fromLatin1(block.program) + QStringLiteral(" V:") +
                         block.fileVersion + QStringLiteral("  ") + copyright +
                         QStringLiteral("  ") + block.comments;
    // The recorded entry is a heading, a line break and the version line; comparing the whole list
    // also demands exactly one box.
    QCOMPARE(prompts.informations, QStringList{QStringLiteral("Information\n") + line});
}

QTEST_GUILESS_MAIN(TestVersionBlock)
#include "versionblockcheck.moc"
