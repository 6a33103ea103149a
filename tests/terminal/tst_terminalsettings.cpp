// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/ipconfigrecord.h"
#include "terminal/setuppassword.h"
#include "terminal/terminalsettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// A record as another program would have written it: host "10.0.0.5" (8 bytes) over
// older host bytes, filler bytes, port 10000 and counter 3, little-endian.
QByteArray sampleRecord() {
    // Builds the 28-byte layout the record tests rely on: length at offset 0, a 16-byte host field
    // at 1, three filler bytes at 17, the port at 20 and the counter at 24.
    QByteArray bytes;
    bytes += char(8);
    bytes += "10.0.0.5";
    bytes += "OLDHOSTX"; // host bytes beyond the length
    bytes += "\xAA\xBB\xCC";
    // 10000 is 0x2710, stored low byte first as 10 27 00 00. The explicit size 4 is needed because
    // a QByteArray built from the bare literal would stop at its first zero byte.
    bytes += QByteArray("\x10\x27\x00\x00", 4);
    bytes += QByteArray("\x03\x00\x00\x00", 4);
    return bytes;
}

// A file that cannot be opened gives the same empty array as an empty file, so callers that look
// for missing text must first check that something was read.
QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// WriteOnly truncates earlier content, and the QFile destructor closes the file, so the bytes are
// on disk when this returns. A failing QVERIFY leaves this helper but not the calling test.
void writeFile(const QString &path, const QByteArray &content) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}
} // namespace

// Checks the settings at two levels: IpConfigRecord and SetupPassword on their own, then
// TerminalSettings loading and saving ipconfig.dat in a folder. Tests that touch files work in a
// fresh temporary folder, except the one reading the packaged example. Load and save report
// failure as a text and success as an empty optional.
class TestTerminalSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsRecordFieldByField();
    void writesBackUnreadBytes();
    void cutsLongHostTo16();
    void keepsHostBytesBeyondAShorterHost();
    void clampsHostLengthAbove16();
    void storesNoCounterAsMinusOne();
    void loadsAndSavesIpconfigDat();
    void shippedFirstStartPointsAtThisPc();
    void reportsUnreadableFile_data();
    void reportsUnreadableFile();
    void reportsUnwritableFile();
    void acceptsFactoryPasswordUntilChanged();
    void acceptsOnlyTheChangedPassword();
    void neverStoresThePasswordInTheClear();
    void takesFactoryPasswordWhenHashUnreadable();
    void reportsUnwritablePasswordFile();
};

void TestTerminalSettings::readsRecordFieldByField() {
    const IpConfigRecord record = IpConfigRecord::fromBytes(sampleRecord());
    QCOMPARE(record.serverhost(), QStringLiteral("10.0.0.5"));
    QCOMPARE(record.serverport(), 10000);
    QCOMPARE(record.clerkindex(), 3);
}

void TestTerminalSettings::writesBackUnreadBytes() {
    QCOMPARE(sampleRecord().size(), 28);
    IpConfigRecord record = IpConfigRecord::fromBytes(sampleRecord());
    // An unchanged record must come back byte for byte, including the old host bytes and the
    // filler that no getter shows.
    QCOMPARE(record.toBytes(), sampleRecord());
    record.setServerport(70000);
    record.setClerkindex(7);
    QByteArray expected = sampleRecord();
    // 70000 is 0x00011170, so the port bytes become 70 11 01 00. The record keeps the full 32-bit
    // value and does not limit it to valid TCP ports.
    expected.replace(20, 8, QByteArray("\x70\x11\x01\x00\x07\x00\x00\x00", 8));
    QCOMPARE(record.toBytes(), expected);
}

void TestTerminalSettings::cutsLongHostTo16() {
    IpConfigRecord record = IpConfigRecord::fromBytes(sampleRecord());
    record.setServerhost(QStringLiteral("192.168.100.200:9999"));
    // The address takes 15 characters and the colon is the sixteenth, so "9999" is dropped. The
    // cut shows as soon as the value is read back, before any saving.
    QCOMPARE(record.serverhost(), QStringLiteral("192.168.100.200:"));
    const QByteArray bytes = record.toBytes();
    QCOMPARE(bytes.size(), 28);
    QCOMPARE(bytes.at(0), char(16));
    QCOMPARE(bytes.mid(1, 16), QByteArray("192.168.100.200:"));
    // Everything from offset 17 on must stay as it was: a host that is too long may not run into
    // the filler, port or counter.
    QCOMPARE(bytes.mid(17), sampleRecord().mid(17));
}

void TestTerminalSettings::keepsHostBytesBeyondAShorterHost() {
    IpConfigRecord record = IpConfigRecord::fromBytes(sampleRecord());
    record.setServerhost(QStringLiteral("1.2.3.4"));
    QByteArray expected = sampleRecord();
    expected[0] = char(7);
    expected.replace(1, 7, "1.2.3.4");
    QCOMPARE(record.toBytes(), expected);
    QCOMPARE(record.serverhost(), QStringLiteral("1.2.3.4"));
}

void TestTerminalSettings::clampsHostLengthAbove16() {
    QByteArray bytes = sampleRecord();
    // A length of 200 exceeds the 16-byte field, so the host is read as the whole field: the 8
    // current bytes followed by the 8 old ones. Without the limit, the read would run into the
    // filler and port.
    bytes[0] = char(200);
    QCOMPARE(IpConfigRecord::fromBytes(bytes).serverhost(), QStringLiteral("10.0.0.5OLDHOSTX"));
}

void TestTerminalSettings::storesNoCounterAsMinusOne() {
    IpConfigRecord record;
    record.setClerkindex(-1);
    // In 32-bit two's complement -1 is four FF bytes. The other 24 bytes of a default record are
    // zero, which the next check confirms.
    QCOMPARE(record.toBytes().mid(24), QByteArray("\xFF\xFF\xFF\xFF"));
    QCOMPARE(record.toBytes().first(24), QByteArray(24, '\0'));
}

void TestTerminalSettings::loadsAndSavesIpconfigDat() {
    QTemporaryDir dir;
    // Bytes after the first 28 do not make the load fail, and the save writes back 28 bytes, so
    // the trailing text is gone from the file afterwards.
    writeFile(dir.filePath("ipconfig.dat"), sampleRecord() + "trailing bytes");
    TerminalSettings settings(dir.path());
    QCOMPARE(settings.load(), std::nullopt);
    QCOMPARE(settings.ipconfigrec.serverhost(), QStringLiteral("10.0.0.5"));
    settings.ipconfigrec.setClerkindex(-1);
    QCOMPARE(settings.save(), std::nullopt);
    QByteArray expected = sampleRecord();
    expected.replace(24, 4, "\xFF\xFF\xFF\xFF");
    QCOMPARE(readFile(dir.filePath("ipconfig.dat")), expected);
}

// The rows "missing" and "empty" have the same content, so the present column decides whether a
// file is created. 27 bytes is one short of a full record.
void TestTerminalSettings::reportsUnreadableFile_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("expected");
    QTest::newRow("missing") << QByteArray() << false << QStringLiteral("File not found.");
    QTest::newRow("27 bytes") << sampleRecord().first(27) << true
                              << QStringLiteral("Read beyond end of file.");
    QTest::newRow("empty") << QByteArray() << true << QStringLiteral("Read beyond end of file.");
}

void TestTerminalSettings::reportsUnreadableFile() {
    QFETCH(QByteArray, content);
    QFETCH(bool, present);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    if (present)
        writeFile(dir.filePath("ipconfig.dat"), content);
    TerminalSettings settings(dir.path());
    settings.ipconfigrec.setServerport(1234);
    QCOMPARE(settings.load(),
             std::optional<QString>(expected + '\n' + dir.filePath("ipconfig.dat")));
    QCOMPARE(settings.ipconfigrec.serverport(), 1234);
}

void TestTerminalSettings::reportsUnwritableFile() {
    QTemporaryDir dir;
    // Opening a file for writing does not create its parent folder, so the save has to fail and
    // return a text.
    TerminalSettings settings(dir.filePath("no such folder"));
    const std::optional<QString> failure = settings.save();
    QVERIFY(failure);
    QVERIFY(failure->endsWith(QLatin1Char('.')));
    QVERIFY(failure->size() > 1);
}

void TestTerminalSettings::acceptsFactoryPasswordUntilChanged() {
    QTemporaryDir dir;
    const SetupPassword password(dir.filePath("setuppassword.txt"));
    QVERIFY(password.matches(QStringLiteral("Ravos907")));
    QVERIFY(!password.matches(QStringLiteral("ravos907")));
    // The comparison is exact: neither a different case nor a trailing space is forgiven.
    QVERIFY(!password.matches(QStringLiteral("Ravos907 ")));
    QVERIFY(!password.matches(QString()));
}

void TestTerminalSettings::acceptsOnlyTheChangedPassword() {
    QTemporaryDir dir;
    SetupPassword password(dir.filePath("setuppassword.txt"));
    QString errorText;
    QVERIFY(password.change(QStringLiteral("Új jelszó 1"), &errorText));
    QVERIFY(password.matches(QStringLiteral("Új jelszó 1")));
    QVERIFY(!password.matches(QStringLiteral("új jelszó 1")));
    // Once a password has been stored, the factory one stops working.
    QVERIFY(!password.matches(QStringLiteral("Ravos907")));
    // Another terminal object reading the same file agrees.
    QVERIFY(
        SetupPassword(dir.filePath("setuppassword.txt")).matches(QStringLiteral("Új jelszó 1")));
}

void TestTerminalSettings::neverStoresThePasswordInTheClear() {
    QTemporaryDir dir;
    SetupPassword password(dir.filePath("setuppassword.txt"));
    QString errorText;
    QVERIFY(password.change(QStringLiteral("Titok123"), &errorText));
    const QByteArray first = readFile(dir.filePath("setuppassword.txt"));
    // This must hold before the checks below mean anything, since an unreadable file would contain
    // none of the forms looked for.
    QVERIFY(!first.isEmpty());
    QVERIFY(!first.contains("Titok123"));
    QVERIFY(!first.contains(QByteArray("Titok123").toBase64()));
    QVERIFY(!first.contains(QByteArray("Titok123").toHex()));
    // A fresh salt each time: the same password never gives the same line.
    QVERIFY(password.change(QStringLiteral("Titok123"), &errorText));
    QVERIFY(readFile(dir.filePath("setuppassword.txt")) != first);
}

void TestTerminalSettings::takesFactoryPasswordWhenHashUnreadable() {
    QTemporaryDir dir;
    // The file holds plain text instead of a stored hash. That text must not count as a password,
    // and the factory password works again.
    writeFile(dir.filePath("setuppassword.txt"), "Titok123\r\n");
    const SetupPassword password(dir.filePath("setuppassword.txt"));
    QVERIFY(!password.matches(QStringLiteral("Titok123")));
    QVERIFY(password.matches(QStringLiteral("Ravos907")));
}

void TestTerminalSettings::reportsUnwritablePasswordFile() {
    QTemporaryDir dir;
    SetupPassword password(dir.filePath("no such folder/setuppassword.txt"));
    QString errorText;
    QVERIFY(!password.change(QStringLiteral("Titok123"), &errorText));
    QVERIFY(!errorText.isEmpty());
    // A change that could not be written takes no effect in memory either.
    QVERIFY(password.matches(QStringLiteral("Ravos907")));
}

// The ipconfig.dat the package copies into a clerk's fresh data folder: the server on this
// PC, port 10000, counter 1.
void TestTerminalSettings::shippedFirstStartPointsAtThisPc() {
    // PACKAGING_EXAMPLES has to be a string literal supplied by the build, as it is joined to
    // "/tellamo" at compile time.
    const QString examples = QStringLiteral(PACKAGING_EXAMPLES "/tellamo");
    TerminalSettings settings(examples);
    QCOMPARE(settings.load(), std::nullopt);
    QCOMPARE(settings.ipconfigrec.serverhost(), QStringLiteral("127.0.0.1"));
    QCOMPARE(settings.ipconfigrec.serverport(), 10000);
    // The stored counter index starts at 0, so counter 1 is index 0.
    QCOMPARE(settings.ipconfigrec.clerkindex(), 0);
}

// Creates a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestTerminalSettings)
#include "tst_terminalsettings.moc"
