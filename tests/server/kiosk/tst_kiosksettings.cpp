// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/kiosk/kiosksettings.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// The [kiosk] section of web.ini: which machines may press, and where the receipt printer
// is; a value that could change what lp does is refused.
class TestKioskSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs the slots by name: it runs the _data slot first, then calls the slot without
    // the suffix once for each row, so the two names must change together.
    void readsPrinter_data();
    void readsPrinter();
    void letsInOnlyTheNamedMachines_data();
    void letsInOnlyTheNamedMachines();
};

// In refused rows the text column stays empty because readsPrinter compares it only when a target
// came back.
void TestKioskSettings::readsPrinter_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("text");
    QTest::newRow("raw port") << "socket://192.168.1.41:9100" << true
                              << "socket://192.168.1.41:9100";
    // The text is a tidied form, not an echo: the lone slash after the port is dropped.
    QTest::newRow("host name") << "socket://nyomtato:9100/" << true << "socket://nyomtato:9100";
    QTest::newRow("device") << "/dev/usb/lp0" << true << "/dev/usb/lp0";
    QTest::newRow("cups queue") << "cups:Jegy_nyomtato-1" << true << "cups:Jegy_nyomtato-1";
    QTest::newRow("socket without port") << "socket://192.168.1.41" << false << "";
    QTest::newRow("socket with a path") << "socket://h:9100/x?y" << false << "";
    // A queue name that starts with a hyphen would reach lp looking like an option.
    QTest::newRow("queue as an option") << "cups:-oraw" << false << "";
    QTest::newRow("queue with a space") << "cups:a b" << false << "";
    QTest::newRow("queue with a shell's letters") << "cups:a;rm -rf /" << false << "";
    QTest::newRow("empty queue") << "cups:" << false << "";
    QTest::newRow("relative path") << "lp0" << false << "";
}

void TestKioskSettings::readsPrinter() {
    QFETCH(QString, value);
    QFETCH(bool, valid);
    QFETCH(QString, text);
    QString error;
    const std::optional<PrinterTarget> target = PrinterTarget::parse(value, error);
    QCOMPARE(target.has_value(), valid);
    // The message and the result must agree: a refusal always carries an error, and an accepted
    // value leaves it empty.
    QCOMPARE(error.isEmpty(), valid);
    if (target)
        QCOMPARE(target->text(), text);
}

// Two answers are kept apart here: valid says whether the setting could be read, allowed whether
// the peer gets in. A sound setting can still turn a peer away.
void TestKioskSettings::letsInOnlyTheNamedMachines_data() {
    QTest::addColumn<QString>("addresses");
    QTest::addColumn<QString>("peer");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<bool>("valid");
    QTest::newRow("the address") << "127.0.0.1"
                                 << "127.0.0.1" << true << true;
    QTest::newRow("a neighbour of it") << "127.0.0.1"
                                       << "127.0.0.2" << false << true;
    // The unquoted comma makes QSettings hand the value back as a string list rather than one
    // string, and the blank after it must not spoil the second address.
    QTest::newRow("one of a list") << "10.0.0.5, 127.0.0.2"
                                   << "127.0.0.2" << true << true;
    QTest::newRow("inside a network") << "192.168.2.0/24"
                                      << "192.168.2.77" << true << true;
    QTest::newRow("outside a network") << "192.168.2.0/24"
                                       << "192.168.3.1" << false << true;
    // A socket that listens on both protocols reports an IPv4 peer in this mapped form, so it has
    // to match the plain address.
    QTest::newRow("seen through IPv6") << "127.0.0.1"
                                       << "::ffff:127.0.0.1" << true << true;
    QTest::newRow("IPv6 address") << "::1"
                                  << "::1" << true << true;
    // An empty list is no error, but it lets nobody in.
    QTest::newRow("none named") << ""
                                << "127.0.0.1" << false << true;
    QTest::newRow("not an address") << "127.0.0.1, kiosk-pc"
                                    << "127.0.0.1" << false << false;
}

void TestKioskSettings::letsInOnlyTheNamedMachines() {
    QFETCH(QString, addresses);
    QFETCH(QString, peer);
    QFETCH(bool, allowed);
    QFETCH(bool, valid);
    QTemporaryDir dir;
    const QString path = dir.filePath("web.ini");
    {
        // The inner block closes the file, so its text is on disk before QSettings reads the same
        // path.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[kiosk]\naddresses=" + addresses.toUtf8() + "\nprinter=/dev/usb/lp0\n");
    }
    const QSettings file(path, QSettings::IniFormat);
    QString error;
    const KioskSettings kiosk = KioskSettings::read(file, path, error);
    QCOMPARE(error.isEmpty(), valid);
    // Asked in the invalid row too: settings that came with an error must still give an answer,
    // and it must be no.
    QCOMPARE(kiosk.allows(QHostAddress(peer)), allowed);
    if (valid)
        QCOMPARE(kiosk.printer->path, QStringLiteral("/dev/usb/lp0"));
}

QTEST_GUILESS_MAIN(TestKioskSettings)
#include "tst_kiosksettings.moc"
