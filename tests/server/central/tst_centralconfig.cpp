// SPDX-License-Identifier: GPL-3.0-or-later
// central.ini: what an office ships with, and the clear line a bad file gets. A password
// in the file or in the connection string is refused, never kept.
#include "server/central/centralconfig.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Writes a central.ini into a fresh folder for each row and reads it back through
// CentralConfig::read(), which returns the settings or nothing and fills in an error text. The
// good rows compare the parsed values. The bad rows expect no settings and one line of text that
// names the file and the cause without repeating a secret. A missing file is a third outcome: no
// settings, but no error either.
class CentralConfigTest : public QObject {
    Q_OBJECT

private slots:
    void noFileMeansNoCentre();
    void readsTheFile_data();
    void readsTheFile();
    void badFileIsSaidOnce_data();
    void badFileIsSaidOnce();
};

namespace {
// A failed QVERIFY leaves only this helper, so the test itself would go on and read a folder
// without the file.
void writeIni(const QTemporaryDir &dir, const QByteArray &text) {
    QFile file(dir.filePath("central.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}
} // namespace

void CentralConfigTest::noFileMeansNoCentre() {
    QTemporaryDir dir;
    // The text is filled beforehand to show that read() clears it. An empty error is how a caller
    // tells a missing file from a bad one, as both return nothing.
    QString error = "left over";
    QVERIFY(!CentralConfig::read(dir.path(), error));
    QVERIFY(error.isEmpty());
}

void CentralConfigTest::readsTheFile_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("office");
    QTest::addColumn<QString>("name");
    // The value of connection= contains more equals signs, so the line must be split at the first
    // one only.
    QTest::newRow("plain") << QByteArray("connection=host=city.example dbname=city user=office_a "
                                         "sslmode=verify-full\noffice=A-12\nname=Városháza\n")
                           << "city.example"
                           << "office_a"
                           << "A-12"
                           << "Városháza";
    // Inside the connection string, blanks around = are skipped, quotes allow a blank in a value,
    // and \' stands for a quote: the file holds 'o\'a', which reads as o'a. The name line is
    // missing, which leaves the name empty.
    QTest::newRow("CR LF, comments, a section, spaces around =")
        << QByteArray("[central]\r\n# the city\r\nconnection = host = 'a b' user='o\\'a'\r\n"
                      "office = Z\r\n")
        << "a b"
        << "o'a"
        << "Z"
        << "";
    // Several hosts stay one value with its commas; the list is not taken apart here.
    QTest::newRow("a primary and its standby")
        << QByteArray("connection=host=city-a.example,city-b.example port=5432,5432 user=office_a "
                      "target_session_attrs=read-write\noffice=A\n")
        << "city-a.example,city-b.example"
        << "office_a"
        << "A"
        << "";
    // 32 characters are the most an office code may have; the row with 33 among the bad files
    // tests the other side of the limit.
    QTest::newRow("longest office code")
        << QByteArray("connection=host=h\noffice=" + QByteArray(32, 'x') + "\n") << "h"
        << "" << QString(32, 'x') << "";
}

void CentralConfigTest::readsTheFile() {
    QFETCH(QByteArray, text);
    QTemporaryDir dir;
    writeIni(dir, text);
    QString error;
    const std::optional<CentralConfig> config = CentralConfig::read(dir.path(), error);
    // This returns from the test when nothing was read, so the dereferences below are reached only
    // with a value present.
    QVERIFY2(config, qPrintable(error));
    QFETCH(QString, host);
    QFETCH(QString, user);
    QFETCH(QString, office);
    QFETCH(QString, name);
    QCOMPARE(config->connection.value("host"), host);
    QCOMPARE(config->connection.value("user"), user);
    QCOMPARE(config->office, office);
    QCOMPARE(config->name, name);
    // None of the files above has a report_connection= line, and without one the member must stay
    // empty.
    QVERIFY(!config->reportConnection);
}

// Each file has one thing wrong, and the second column is a piece of the message that tells that
// cause from the others. Where a password occurs in a row it is the word "secret", which the test
// then looks for in the error.
void CentralConfigTest::badFileIsSaidOnce_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("why");
    QTest::newRow("password in the connection")
        << QByteArray("connection=host=h user=u password=secret\noffice=A\n")
        << "a password does not belong in central.ini";
    QTest::newRow("password line") << QByteArray("connection=host=h\noffice=A\npassword=secret\n")
                                   << "a password does not belong in central.ini";
    QTest::newRow("URI") << QByteArray("connection=postgresql://u:secret@h/city\noffice=A\n")
                         << "not as a URI";
    QTest::newRow("no connection") << QByteArray("office=A\n") << "no connection= line";
    QTest::newRow("no office") << QByteArray("connection=host=h\n") << "office= must be";
    QTest::newRow("office too long")
        << QByteArray("connection=host=h\noffice=" + QByteArray(33, 'x') + "\n")
        << "office= must be";
    QTest::newRow("office with a space")
        << QByteArray("connection=host=h\noffice=A B\n") << "office= must be";
    QTest::newRow("quote left open")
        << QByteArray("connection=host='h\noffice=A\n") << "not closed";
    // Lines are counted from 1. The message gives the number and not the line itself, since the
    // stray text may be a password.
    QTest::newRow("not key=value")
        << QByteArray("connection=host=h\noffice=A\nsecret\n") << "line 3 is not key=value";
    QTest::newRow("unknown key") << QByteArray("connection=host=h\noffice=A\nhots=x\n")
                                 << "unknown key \"hots\"";
    // Characters count from 1: "host=h" takes six and the blank is the seventh, so the word
    // without an equals sign starts at 8. The position is given in place of the text, which goes
    // on with the password.
    QTest::newRow("mistyped password keyword")
        << QByteArray("connection=host=h pass word=secret\noffice=A\n")
        << "expected keyword=value at character 8";
    QTest::newRow("name with an escape")
        << QByteArray("connection=host=h\noffice=A\nname=x\x1b[2J\n") << "control character";
    // These three bytes are U+202E in UTF-8, which reverses the direction of the text after it. It
    // is refused with the same message as the escape character above.
    QTest::newRow("name turning the text around")
        << QByteArray("connection=host=h\noffice=A\nname=x\xe2\x80\xaey\n") << "control character";
    QTest::newRow("timeout not a number")
        << QByteArray("connection=host=h\noffice=A\ntimeout=ten\n") << "timeout= must be";
    QTest::newRow("timeout too short")
        << QByteArray("connection=host=h\noffice=A\ntimeout=1\n") << "timeout= must be";
    // Both connection strings can fail in the same way, so the message starts with the key when
    // the fault is in this one.
    QTest::newRow("bad report connection")
        << QByteArray("connection=host=h\noffice=A\nreport_connection=user\n")
        << "report_connection: expected keyword=value";
}

void CentralConfigTest::badFileIsSaidOnce() {
    QFETCH(QByteArray, text);
    QFETCH(QString, why);
    QTemporaryDir dir;
    writeIni(dir, text);
    QString error;
    QVERIFY(!CentralConfig::read(dir.path(), error));
    QVERIFY2(error.contains(why), qPrintable(error));
    // The message begins with the full path, so whoever reads it knows which file to mend.
    QVERIFY2(error.startsWith(dir.filePath("central.ini")), qPrintable(error));
    QVERIFY(!error.contains('\n'));
    // Checked for every row, as a password can reach the message by way of a quoted line, key or
    // value.
    QVERIFY2(!error.contains("secret"), qPrintable(error));
}

QTEST_GUILESS_MAIN(CentralConfigTest)
#include "tst_centralconfig.moc"
