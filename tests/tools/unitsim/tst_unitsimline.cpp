// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated units on a real pseudo-terminal, with the test playing the server on
// the slave end through a serial port, and the port map that points the server there.
#include "busframes.h"
#include "tools/unitsim/comportsfile.h"
#include "tools/unitsim/ptyline.h"
#include "tools/unitsim/simulatedunits.h"

#include <QFile>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QtTest>

class TestUnitSimLine : public QObject {
    Q_OBJECT

private:
    static bool openLikeTheServer(QSerialPort &port, const QString &device) {
        port.setPortName(device);
        port.setBaudRate(QSerialPort::Baud38400);
        port.setDataBits(QSerialPort::Data8);
        port.setParity(QSerialPort::NoParity);
        port.setStopBits(QSerialPort::OneStop);
        port.setFlowControl(QSerialPort::NoFlowControl);
        return port.open(QIODevice::ReadWrite);
    }

    // Writes one byte per call, as the server does, and collects the 10-byte reply.
    static QByteArray transact(QSerialPort &port, const QByteArray &frame) {
        for (const char byte : frame)
            port.write(&byte, 1);
        QByteArray reply;
        QDeadlineTimer deadline(3000);
        while (reply.size() < 10 && !deadline.hasExpired()) {
            QTest::qWait(5);
            reply += port.readAll();
        }
        return reply;
    }

private slots:
    void theUnitsAnswerTheServerOverAPseudoTerminal() {
        PtyLine line;
        QString error;
        QVERIFY2(line.open(&error), qPrintable(error));
        QVERIFY(line.serverDevice().startsWith("/dev/"));
        SimulatedUnits units;
        connect(&units, &SimulatedUnits::transmit, &line, &UnitLine::write);
        connect(&line, &UnitLine::received, &units, &SimulatedUnits::receive);
        units.pressButton(2);

        QSerialPort port;
        QVERIFY2(openLikeTheServer(port, line.serverDevice()), qPrintable(port.errorString()));
        QCOMPARE(transact(port, QByteArray::fromHex("21 50 52 49 4E 54 45 52 53 00 68")),
                 acknowledge(0xA0));
        QCOMPARE(transact(port, busFrame("!DISPLAYN", " 17"
                                                      "3\xC8" +
                                                          QByteArray::fromHex(
                                                              "01 02 2A 37 0C 40 07 02 33 50 FF"))),
                 acknowledge(0));
        QCOMPARE(units.display().calls().constLast().ticket, QByteArray(" 17"));

        // The server closes its port after a display call and opens it again for the
        // next message; the units stay reachable.
        port.close();
        QVERIFY(openLikeTheServer(port, line.serverDevice()));
        QCOMPARE(transact(port, QByteArray::fromHex("21 50 52 49 4E 54 45 52 53 00 68")),
                 acknowledge(0));
        port.close();
    }

    void thePortMapPointsTheServerAtTheUnits() {
        QTemporaryDir folder;
        const QString path = folder.filePath("comports.txt");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("COM3=/dev/ttyUSB0\r\ncom1 = /dev/ttyS0\nCOM12=/dev/ttyS11");
        file.close();
        QString error;
        QVERIFY(writeComPortLine(folder.path(), 1, "/dev/pts/7", &error));
        QVERIFY(writeComPortLine(folder.path(), 2, "/dev/pts/8", &error));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("COM3=/dev/ttyUSB0\r\nCOM1=/dev/pts/7\r\n"
                                            "COM12=/dev/ttyS11\r\nCOM2=/dev/pts/8\r\n"));

        // A folder that does not exist yet is made; one under a file cannot be.
        QVERIFY(writeComPortLine(folder.filePath("new/folder"), 1, "/dev/pts/7", &error));
        QVERIFY(QFile::exists(folder.filePath("new/folder/comports.txt")));
        QVERIFY(!writeComPortLine(folder.filePath("comports.txt/folder"), 1, "/dev/pts/7", &error));
        QVERIFY(error.contains("comports.txt/folder"));
    }

    // When the simulator stops, comports.txt is as it was before it started.
    void thePortMapIsPutBackAsFound() {
        QTemporaryDir folder;
        const QString path = folder.filePath("comports.txt");
        QString error;
        {
            ComPortsEntry entry;
            QVERIFY(entry.point(folder.path(), 1, "/dev/pts/7", &error));
            QVERIFY(QFile::exists(path));
        }
        QVERIFY2(!QFile::exists(path), "a file the simulator made is removed");

        const QByteArray own = "COM1=/dev/ttyUSB0\r\nCOM2=/dev/ttyS1\r\n";
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(own);
        file.close();
        {
            ComPortsEntry entry;
            QVERIFY(entry.point(folder.path(), 1, "/dev/pts/7", &error));
        }
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), own);
    }
};

QTEST_GUILESS_MAIN(TestUnitSimLine)
#include "tst_unitsimline.moc"
