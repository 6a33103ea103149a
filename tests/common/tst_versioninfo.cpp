// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/versioninfo.h"

#include <QtTest>

// The version line, looked up under the system's language and code page 1250.
class TestVersionInfo : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void buildsVersionText_data();
    void buildsVersionText();
    void keepsEarlierTextWithoutData();
};

namespace {
// The name joins two four-digit hex numbers: 040E for Hungarian and 04E2, which is 1250, for the
// code page. "Maker" turns up in no expected line, so CompanyName is stored here but is not part
// of the text.
const VersionResource hungarianBlock{"040E04E2",
                                     {{"CompanyName", "Maker"},
                                      {"FileDescription", "Központi Server"},
                                      {"FileVersion", "1.0.0.2"},
                                      {"LegalCopyright", "(C) 2026"},
                                      {"OriginalFilename", "Vorenta"},
                                      {"ProductName", "Vorenta"},
                                      {"Comments", "Ügyfélhívó"}}};
const VersionResource emptyValues{"040E04E2", {{"FileVersion", ""}}};
} // namespace

// Lets QTest carry the pointer in a data column. The rows hold addresses only, so the blocks must
// outlive the data function; at namespace scope they do.
Q_DECLARE_METATYPE(const VersionResource *)

void TestVersionInfo::buildsVersionText_data() {
    QTest::addColumn<const VersionResource *>("resource");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("expected");
    QTest::newRow("Hungarian system: all parts")
        << &hungarianBlock << 0x040E
        << QStringLiteral("'Központi Server'   Vorenta V:1.0.0.2  (C) 2026  Ügyfélhívó");
    // 0x0409 does not match the block's 040E, so the values read as empty and the separators close
    // up: three spaces and the one before "V:" make four, and the two pairs after it make four
    // again.
    QTest::newRow("US English system: the fixed parts alone")
        << &hungarianBlock << 0x0409 << QStringLiteral("''    V:    ");
    QTest::newRow("empty values read as empty")
        << &emptyValues << 0x040E << QStringLiteral("''    V:    ");
}

void TestVersionInfo::buildsVersionText() {
    QFETCH(const VersionResource *, resource);
    QFETCH(int, language);
    VersionInfo info;
    info.getversion(resource, quint16(language));
    QTEST(info.versiontext(), "expected");
}

void TestVersionInfo::keepsEarlierTextWithoutData() {
    VersionInfo info;
    info.getversion(nullptr, 0x040E);
    QCOMPARE(info.versiontext(), QString());
    info.getversion(&hungarianBlock, 0x040E);
    const QString earlier = info.versiontext();
    // A null resource must leave the filled values alone, whereas the same call on a fresh object
    // above gives an empty text.
    info.getversion(nullptr, 0x040E);
    QCOMPARE(info.versiontext(), earlier);
    QCOMPARE(info.idata.FileVersion, QStringLiteral("1.0.0.2"));
    QCOMPARE(info.GetVerValue(QStringLiteral("NoSuchValue")), QString());
}

QTEST_GUILESS_MAIN(TestVersionInfo)
#include "tst_versioninfo.moc"
