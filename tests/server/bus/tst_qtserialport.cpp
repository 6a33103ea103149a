// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/bus/bustransactions.h"
#include "server/bus/devicemessages.h"
#include "server/bus/devicenames.h"
#include "server/bus/qtserialport.h"
#include "server/core/commlog.h"
#include "server/core/serversettings.h"
#include "support/scriptedprompts.h"
#include "support/server/ptypair.h"

#include <QFile>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The prefix ends in a blank because the code and its text follow directly, as in "2-File not
// found.". The tests compare whole strings, so a changed accent or space here fails them.
const QString openErrorPrefix =
    QStringLiteral("Nem létező soros vonal vagy a PORT-ot más használja! Hibakód: ");

// A failing QVERIFY returns only from this helper: the test is marked failed, but its caller runs
// on. The file is closed when it goes out of scope, which flushes the content before the code
// under test reads it.
void writeFile(const QString &path, const QByteArray &content) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// The bus on the real serial adapter, COM1 mapped to `device` through comports.txt.
struct RealBus {
    // Members are built in the order they are declared below, whatever the order here. The map is
    // written in the body, once the settings can name its path and before a test opens the port.
    explicit RealBus(const QString &device)
        : settings(dir.path()), commlog(settings, prompts), bus(settings, prompts, commlog, port) {
        writeFile(settings.filePath("comports.txt"), "COM1=" + device.toLocal8Bit() + "\r\n");
        settings.setComportindex(0);
    }
    // The order of these members matters: settings needs the path of dir, and bus takes all the
    // others by then built. Destruction runs backwards, so bus goes before the port it was given.
    QTemporaryDir dir;
    ServerSettings settings;
    ScriptedPrompts prompts;
    CommLog commlog;
    QtSerialPort port;
    BusTransactions bus;
};

} // namespace

// Runs the serial adapter against the operating system: a pseudo-terminal plays the device, and
// missing, held and plain files play the failures. The bus is opened through its own call, so the
// expected texts cover the way from the Qt error to the operator's message.
class TestQtSerialPort : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void mapsPortNamesToDevices_data();
    void mapsPortNamesToDevices();
    void sendsFrameAndReceivesReplyOnPty();
    void missingDeviceGivesCode2();
    void deviceHeldByAnotherOpenerGivesCode5();
    void fileThatIsNoSerialDeviceGivesBarePrefix();
};

// The index counts from 0 while port names count from 1: index 2 is COM3. Without a matching line
// the device is /dev/ttyS plus the index, so index 1 gives /dev/ttyS1 even though the map holds a
// COM3 line.
void TestQtSerialPort::mapsPortNamesToDevices_data() {
    QTest::addColumn<QByteArray>("comports"); // empty: no comports.txt
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("device");
    QTest::newRow("first port without a map") << QByteArray() << 0 << "/dev/ttyS0";
    QTest::newRow("last port without a map") << QByteArray() << 15 << "/dev/ttyS15";
    QTest::newRow("mapped port") << QByteArray("COM1=/dev/ttyS9\r\nCOM3=/dev/ttyUSB0\r\n") << 2
                                 << "/dev/ttyUSB0";
    QTest::newRow("port without a line in the map")
        << QByteArray("COM3=/dev/ttyUSB0\n") << 1 << "/dev/ttyS1";
    QTest::newRow("blanks around the parts")
        << QByteArray(" COM2 = /dev/ttyACM0 \n") << 1 << "/dev/ttyACM0";
}

void TestQtSerialPort::mapsPortNamesToDevices() {
    QFETCH(QByteArray, comports);
    QFETCH(int, index);
    QFETCH(QString, device);
    QTemporaryDir dir;
    ServerSettings settings(dir.path());
    // An empty column leaves the file out altogether, so those rows test a missing map and not an
    // empty one.
    if (!comports.isEmpty())
        writeFile(settings.filePath("comports.txt"), comports);
    QCOMPARE(DeviceNames(settings).device(DeviceNames::portName(index)), device);
}

void TestQtSerialPort::sendsFrameAndReceivesReplyOnPty() {
    PtyPair pty;
    QVERIFY(pty.isValid());
    RealBus b(pty.slavePath());
    // The spy must exist before the reply arrives, as it records only signals emitted after its
    // creation.
    QSignalSpy status(&b.bus, &BusTransactions::printerStatusAcknowledged);

    QVERIFY(b.bus.comportopen());
    QVERIFY(b.prompts.errors.isEmpty());
    b.bus.submit({MessageKind::PrinterCommand, statusRequestMessage()});
    // The frame is nine letters, a length byte of 0 and a closing byte. The letters add up to
    // 0x298, and 0x68 brings the low byte of the sum to 0.
    QCOMPARE(pty.readFromMaster(11, 5000).toHex(' '),
             QByteArray("21 50 52 49 4e 54 45 52 53 00 68"));

    // The reply comes in two pieces, split inside "!CENTRAL*" and with noise before it. The status
    // is found only if the bus skips the noise and keeps the first piece until the second arrives.
    pty.writeToMaster(QByteArray("noise!CENT"));
    pty.writeToMaster(QByteArray("RAL*\x05"));
    QTRY_COMPARE_WITH_TIMEOUT(status.size(), 1, 5000);
    QCOMPARE(status.at(0).at(0).value<quint8>(), quint8(0x05));
    // One answered request leaves nothing behind: the port is closed again, the line is free for
    // the next message and the reply timer is stopped.
    QVERIFY(!b.port.isOpen());
    QVERIFY(b.bus.lineFree());
    QVERIFY(!b.bus.Timer2.isActive());
}

void TestQtSerialPort::missingDeviceGivesCode2() {
    // The folder exists and only the name in it does not, so the failure comes from the device
    // itself.
    QTemporaryDir missing;
    RealBus b(missing.filePath("no-such-tty"));
    QVERIFY(!b.bus.comportopen());
    QCOMPARE(b.prompts.errors, QStringList{openErrorPrefix + "2-File not found."});
}

// Root may reopen a device another process holds exclusively, so the other opener here
// is a second serial port of this process, which the adapter must refuse as well.
void TestQtSerialPort::deviceHeldByAnotherOpenerGivesCode5() {
    PtyPair pty;
    QVERIFY(pty.isValid());
    QSerialPort other;
    other.setPortName(pty.slavePath());
    // The other port must be open before the bus tries, and stay open while it does, or there
    // would be nothing to refuse.
    QVERIFY2(other.open(QIODevice::ReadWrite), qPrintable(other.errorString()));
    RealBus b(pty.slavePath());
    QVERIFY(!b.bus.comportopen());
    QCOMPARE(b.prompts.errors, QStringList{openErrorPrefix + "5-Access denied."});
    other.close();
    // The same bus opens the same device once it is released, so a refused attempt must leave no
    // state that blocks a later one.
    QVERIFY(b.bus.comportopen());
    b.port.close();
}

void TestQtSerialPort::fileThatIsNoSerialDeviceGivesBarePrefix() {
    QTemporaryDir dir;
    const QString plain = dir.filePath("plain.txt");
    writeFile(plain, "not a line");
    RealBus b(plain);
    QVERIFY(!b.bus.comportopen());
    QCOMPARE(b.prompts.errors, QStringList{openErrorPrefix});
    // A file that exists but is no serial device gives -1, the value for which the message has
    // neither number nor text after the prefix.
    QCOMPARE(QtSerialPort::openErrorCode(QSerialPort::UnknownError, plain), -1);
}

QTEST_GUILESS_MAIN(TestQtSerialPort)
#include "tst_qtserialport.moc"
