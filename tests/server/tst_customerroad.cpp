// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/server.h"
#include "support/scriptedprompts.h"
#include "support/server/busframes.h"
#include "support/server/fakeserialport.h"
#include "support/server/freeterminalport.h"

#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

// The road of one customer through the whole server: a button press reported by the
// printer, the printed ticket, a terminal polling and calling over real loopback TCP,
// and the display calls, repeated and taking turns with another counter's call.
class TestCustomerRoad : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void ticketIsIssuedPrintedCalledAndAnnounced();
};

namespace {
// The display calls among the frames, as "ticket/counter".
QStringList displayCalls(const QList<QByteArray> &frames) {
    QStringList calls;
    for (const QByteArray &frame : frames)
        if (frame.startsWith("!DISPLAYN"))
            calls << QString::fromLatin1(frame.mid(10, 3) + '/' + frame.mid(13, 1));
    return calls;
}
} // namespace

void TestCustomerRoad::ticketIsIssuedPrintedCalledAndAnnounced() {
    QTemporaryDir dir;
    ScriptedPrompts prompts;
    FakeSerialPort port;
    Server server(dir.path(), prompts, port);
    server.cycle.clock = [] {
        return QDateTime(QDate(2024, 3, 5), QTime(14, 7, 33));
    };
    server.settings.setPrnVolumePosition(55); // volume byte 200
    server.settings.setCutTimePosition(100);  // cut byte 120
    server.settings.setDpyVolumePosition(5);  // volume byte 250
    server.settings.setRepeatPosition(4);     // 2 announcements
    server.texts.headerGrid.setCell(0, 0, "VAROSHAZA");
    server.texts.headerGrid.setCell(0, 1, "Ugyfelszolgalat");
    server.texts.buttonGrid.setCell(1, 2, "Ad\xF3");
    server.texts.buttonGrid.setCell(2, 2, "ABCDEFGHIJKLMNOPQRSTUVWXY");
    // Ticks with the units answering each message at once (no button pressed).
    const auto tick = [&](int times) {
        const qsizetype before = port.written.size();
        for (int i = 0; i < times; ++i) {
            server.cycle.Timer3Timer();
            if (!server.bus.lineFree())
                port.deliver(QByteArray("!CENTRAL*\x0A", 10));
        }
        return splitFrames(port.written.mid(before));
    };
    const QByteArray poll("!PRINTERS\x00\x68", 11);

    // The operator starts communication; the first tick polls the printer.
    server.cycle.Communikciinddtsa1Click();
    QVERIFY(listenOnFreeTerminalPort(server));
    QVERIFY(server.terminals.listening());
    server.cycle.Timer3Timer();
    QCOMPARE(splitFrames(port.written), QList<QByteArray>{poll});

    // Button 2 was pressed: ticket 1 into queue 1, printed at once.
    qsizetype before = port.written.size();
    port.deliver(QByteArray("!CENTRAL*\x9A"));
    QCOMPARE(server.queues.getfifostatus(1), 1u << 16 | 1u);
    QCOMPARE(server.cycle.prnstatus, quint8(0x0A));
    const QByteArray ticketPayload = QByteArray("  12\xC8\x78") + "     VAROSHAZA      " +
                                     "  Ugyfelszolgalat   " + QByteArray(20, ' ') +
                                     "        Ad\xF3         " + "ABCDEFGHIJKLMNOPQRST" +
                                     "2024-03-05   14:07" + " 0" + "\x31\xFF";
    QCOMPARE(port.written.mid(before), wireFrame("!PRINTERN", ticketPayload));
    QCOMPARE(server.cycle.printerPause, CommCycle::printPauseTicks);
    port.deliver(QByteArray("!CENTRAL*\x0A")); // printed
    QVERIFY(!port.isOpen());

    // Ten seconds later the cycle polls the printer again every 200 ms.
    QVERIFY(tick(CommCycle::printPauseTicks - 1).isEmpty());
    QCOMPARE(tick(1), QList<QByteArray>{poll});
    QCOMPARE(server.cycle.Timer3.interval(), 200);
    // From here the test makes the ticks itself, while it waits for the terminals.
    server.cycle.Timer3.stop();

    // The terminal of counter 2 polls and sees the ticket waiting.
    QTcpSocket counter2;
    counter2.connectToHost(QHostAddress::LocalHost, server.terminals.ServerSocket1.serverPort());
    QVERIFY(counter2.waitForConnected(5000));
    counter2.write("RS1");
    QTRY_COMPARE(counter2.bytesAvailable(), 9);
    QCOMPARE(counter2.readAll(), QByteArray("ST\x0A  1  1"));
    QCOMPARE(server.texts.namesGrid.cell(2, 1), QByteArray("A"));

    // The clerk calls the next customer; the call goes out on the tenth tick.
    counter2.write("NN1");
    QTRY_COMPARE(server.queues.callEntry(1).counter, quint8(1));
    QCOMPARE(server.queues.getfifostatus(1), quint32(Queues::noTicket));
    const QList<QByteArray> nine = tick(9);
    QCOMPARE(countFrames(nine, poll), 9);
    QCOMPARE(nine.size(), 9);
    QCOMPARE(tick(1), QList<QByteArray>{wireFrame(
                          "!DISPLAYN", "  12\xFA\x01\x03\x31\x0C\x40\x07\x02\x32\x50\xFF")});
    QVERIFY(!port.isOpen()); // shown
    QVERIFY(server.bus.lineFree());

    // Counter 3 calls ticket 7 by number: the calls take turns, each announced twice.
    QTcpSocket counter3;
    counter3.connectToHost(QHostAddress::LocalHost, server.terminals.ServerSocket1.serverPort());
    QVERIFY(counter3.waitForConnected(5000));
    counter3.write("NC27");
    QTRY_COMPARE(server.queues.callEntry(7).counter, quint8(2));
    // Ticket 7 within 2 s; each repeat falls due 20 s after its call and goes out in the
    // run 2 s later. Every other tick polls the printer.
    QStringList calls;
    int polls = 0;
    for (int at = 1; at <= 400; ++at) {
        const QList<QByteArray> frames = tick(1);
        polls += int(countFrames(frames, poll));
        for (const QString &call : displayCalls(frames))
            calls << QStringLiteral("%1:%2").arg(at).arg(call);
    }
    QCOMPARE(calls, (QStringList{"10:  7/3", "110:  1/2", "120:  7/3"}));
    QCOMPARE(polls, 400 - 5); // and two runs with nothing due, 20 s apart
    QVERIFY(prompts.errors.isEmpty());
}

QTEST_GUILESS_MAIN(TestCustomerRoad)
#include "tst_customerroad.moc"
