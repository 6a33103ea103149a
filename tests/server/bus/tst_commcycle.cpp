#include "server/server.h"
#include "server/ui/tform1.h"
#include "support/scriptedprompts.h"
#include "support/server/busframes.h"
#include "support/server/serverwithfakes.h"

#include <QAction>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

// The communication cycle: polls and scheduler runs, the ticket issue on a poll reply,
// the print pause, the time-outs and the operator's start and stop commands.
class TestCommCycle : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startUpState();
    void hundredTicksPollNinetyNineTimesAndCallOnce_data();
    void hundredTicksPollNinetyNineTimesAndCallOnce();
    void pollReplies_data();
    void pollReplies();
    void printPausesTheCycleTenSeconds();
    void fullQueueStillPrintsATicket();
    void unopenablePortLeavesTicketQueuedUnprinted();
    void lateButtonReplyDoesNotRestartAStoppedCycle();
    void fourthTimeoutStopsCycleAndListener();
    void stopAndStartDuringThePause();
    void startWhileListenerOpenKeepsItsConnections();
    void menuItemsFollowCommandsAndStatusTimer();
    void windowMenuRunsTheCommands();
};

namespace {
const QByteArray pollFrame = QByteArray("!PRINTERS\x00\x68", 11);

struct Fixture : ServerWithFakes {
    Fixture() {
        server.cycle.clock = [] {
            return QDateTime(QDate(2024, 3, 5), QTime(14, 7));
        };
    }

    QList<QByteArray> tick(int times = 1) {
        const qsizetype before = port.written.size();
        for (int i = 0; i < times; ++i)
            server.cycle.Timer3Timer();
        return splitFrames(port.written.mid(before));
    }
    void reply(quint8 databyte) { port.deliver(QByteArray("!CENTRAL*") + char(databyte)); }
};
} // namespace

void TestCommCycle::startUpState() {
    Fixture f;
    const CommCycle &cycle = f.server.cycle;
    QVERIFY(!cycle.Timer3.isActive());
    QCOMPARE(cycle.Timer3.interval(), 200);
    QCOMPARE(cycle.polltick, quint8(0));
    QCOMPARE(cycle.commactive, quint8(0));
    QCOMPARE(cycle.prnstatus, quint8(0));
    QVERIFY(!f.server.terminals.listening());
    QVERIFY(!f.port.isOpen());
}

void TestCommCycle::hundredTicksPollNinetyNineTimesAndCallOnce_data() {
    QTest::addColumn<bool>("callPending");
    QTest::newRow("a call pending") << true;
    QTest::newRow("nothing due: the hundredth tick sends nothing") << false;
}

void TestCommCycle::hundredTicksPollNinetyNineTimesAndCallOnce() {
    QFETCH(bool, callPending);
    Fixture f;
    if (callPending)
        f.server.queues.armCall(7, 0);
    const QList<QByteArray> first = f.tick(99);
    QCOMPARE(first.size(), 99);
    QCOMPARE(countFrames(first, pollFrame), 99);
    QCOMPARE(f.server.bus.msgtype, quint8(5));
    const QList<QByteArray> hundredth = f.tick();
    QCOMPARE(hundredth.size(), callPending ? 1 : 0);
    if (callPending)
        QVERIFY(hundredth.first().startsWith("!DISPLAYN\x0F  71"));
    QCOMPARE(f.server.cycle.polltick, quint8(0));
    QCOMPARE(f.tick(), QList<QByteArray>{pollFrame});
}

void TestCommCycle::pollReplies_data() {
    QTest::addColumn<quint8>("databyte");
    QTest::addColumn<quint8>("prnstatus");
    QTest::addColumn<int>("queueWithTicket");
    QTest::newRow("0x9A: button 2, overheated and cutter jammed")
        << quint8(0x9A) << quint8(0x0A) << 1;
    QTest::newRow("0x05: no button, paper out, holder open") << quint8(0x05) << quint8(0x05) << -1;
    QTest::newRow("0xF0: button 8") << quint8(0xF0) << quint8(0x00) << 7;
    QTest::newRow("0x70: bit 7 clear, no ticket") << quint8(0x70) << quint8(0x00) << -1;
}

void TestCommCycle::pollReplies() {
    QFETCH(quint8, databyte);
    QFETCH(quint8, prnstatus);
    QFETCH(int, queueWithTicket);
    Fixture f;
    f.server.cycle.Communikciinddtsa1Click();
    f.tick();
    const qsizetype before = f.port.written.size();
    f.reply(databyte);
    QCOMPARE(f.server.cycle.prnstatus, prnstatus);
    const QList<QByteArray> sent = splitFrames(f.port.written.mid(before));
    QVERIFY(f.port.isOpen());
    QCOMPARE(f.server.bus.waitreply, quint8(1));
    for (int queue = 0; queue < Queues::queueCount; ++queue)
        QCOMPARE(f.server.queues.getfifostatus(quint8(queue)),
                 queue == queueWithTicket ? (1u << 16 | 1u) : quint32(Queues::noTicket));
    if (queueWithTicket < 0) {
        QVERIFY(sent.isEmpty());
        QCOMPARE(f.server.bus.msgtype, quint8(5));
        QCOMPARE(f.server.cycle.Timer3.interval(), 200);
        return;
    }
    QCOMPARE(sent.size(), 1);
    QVERIFY(sent.first().startsWith("!PRINTERN\x80  1" + QByteArray::number(queueWithTicket + 1)));
    QCOMPARE(f.server.bus.msgtype, quint8(4));
    QCOMPARE(f.server.cycle.Timer3.interval(), 10000);
    QVERIFY(f.server.cycle.Timer3.isActive());
}

void TestCommCycle::printPausesTheCycleTenSeconds() {
    Fixture f;
    CommCycle &cycle = f.server.cycle;
    cycle.Communikciinddtsa1Click();
    f.tick(5);
    f.reply(0x9A);
    QCOMPARE(cycle.Timer3.interval(), 10000);
    QVERIFY(cycle.Timer3.remainingTime() > 9000);
    f.reply(0x00); // the printer acknowledges the ticket: the port closes
    QVERIFY(!f.port.isOpen());
    QCOMPARE(f.server.bus.waitreply, quint8(0));
    QCOMPARE(f.tick(), QList<QByteArray>{pollFrame});
    QCOMPARE(cycle.Timer3.interval(), 200);
    QCOMPARE(cycle.polltick, quint8(6));
    QVERIFY(f.port.isOpen());
}

void TestCommCycle::fullQueueStillPrintsATicket() {
    Fixture f;
    f.server.cycle.Communikciinddtsa1Click();
    for (int i = 0; i < Queues::queueSize; ++i)
        f.server.queues.setinfifo(1);
    f.tick();
    const qsizetype before = f.port.written.size();
    f.reply(0x90);
    const QList<QByteArray> sent = splitFrames(f.port.written.mid(before));
    QCOMPARE(sent.size(), 1);
    QVERIFY(sent.first().startsWith("!PRINTERN"));
    QCOMPARE(sent.first().mid(10, 4), QByteArray("???2"));
    // waiting "??" and the printer announcement of "???"
    QVERIFY(sent.first().chopped(1).endsWith(QByteArray("??\x1F\x2F\x3F\xFF")));
}

void TestCommCycle::unopenablePortLeavesTicketQueuedUnprinted() {
    Fixture f;
    CommCycle &cycle = f.server.cycle;
    cycle.Communikciinddtsa1Click();
    f.tick();
    // The port fails to reopen after the poll (another program took it meanwhile).
    f.port.close();
    f.port.openFailure = 5;
    cycle.getkey(0xA0);
    QCOMPARE(f.server.queues.getfifostatus(2), 1u << 16 | 1u);
    QCOMPARE(f.server.bus.msgtype, quint8(5));
    QCOMPARE(cycle.Timer3.interval(), 200);
    QCOMPARE(f.prompts.errors.size(), 1);
    QVERIFY(f.prompts.errors.first().endsWith("5-Access denied."));
}

void TestCommCycle::lateButtonReplyDoesNotRestartAStoppedCycle() {
    Fixture f;
    CommCycle &cycle = f.server.cycle;
    cycle.Communikciinddtsa1Click();
    f.tick();
    cycle.Kommunikcilelltsa1Click();
    f.reply(0x9A);
    QCOMPARE(f.server.queues.getfifostatus(1), 1u << 16 | 1u);
    QCOMPARE(f.server.bus.msgtype, quint8(4));
    QVERIFY(!cycle.Timer3.isActive());
    QCOMPARE(cycle.Timer3.interval(), 10000);
    QCOMPARE(cycle.commactive, quint8(0));
}

void TestCommCycle::fourthTimeoutStopsCycleAndListener() {
    Fixture f;
    CommCycle &cycle = f.server.cycle;
    cycle.Communikciinddtsa1Click();
    QVERIFY(f.server.terminals.listening());
    f.tick();
    QVERIFY(f.server.bus.Timer2.isActive());
    for (int timeout = 1; timeout <= 3; ++timeout) {
        f.server.bus.Timer2Timer();
        QVERIFY(cycle.Timer3.isActive());
        QVERIFY(f.server.terminals.listening());
    }
    f.server.bus.Timer2Timer();
    QVERIFY(!cycle.Timer3.isActive());
    QVERIFY(!f.server.terminals.listening());
    QCOMPARE(cycle.commactive, quint8(1));
    QVERIFY(cycle.stopItemEnabled());
    QCOMPARE(f.prompts.errors, QStringList(4, QStringLiteral("Időtúllépés (ACK)!")));
    QCOMPARE(f.server.commlog.lines(), QList<QByteArray>(4, "RS485-timeout"));

    // Starting again forgives the time-outs: the next one only reports.
    cycle.Communikciinddtsa1Click();
    QVERIFY(cycle.Timer3.isActive());
    QVERIFY(f.server.terminals.listening());
    QCOMPARE(f.server.bus.timeouts(), quint8(0));
    f.server.bus.Timer2Timer();
    QVERIFY(cycle.Timer3.isActive());
    QVERIFY(f.server.terminals.listening());
}

void TestCommCycle::stopAndStartDuringThePause() {
    Fixture f;
    CommCycle &cycle = f.server.cycle;
    cycle.Communikciinddtsa1Click();
    f.tick(3);
    f.reply(0x9A);
    cycle.Kommunikcilelltsa1Click();
    QVERIFY(!cycle.Timer3.isActive());
    QVERIFY(!f.server.terminals.listening());
    QCOMPARE(cycle.commactive, quint8(0));
    QCOMPARE(cycle.polltick, quint8(3));
    cycle.Communikciinddtsa1Click();
    QVERIFY(cycle.Timer3.isActive());
    QCOMPARE(cycle.Timer3.interval(), 10000); // the first tick comes 10 s after the start
    QCOMPARE(cycle.polltick, quint8(3));
    QCOMPARE(cycle.commactive, quint8(1));
    f.tick();
    QCOMPARE(cycle.Timer3.interval(), 200);
    QCOMPARE(cycle.polltick, quint8(4));
}

void TestCommCycle::startWhileListenerOpenKeepsItsConnections() {
    Fixture f;
    TerminalService &terminals = f.server.terminals;
    terminals.startserver();
    const quint16 port = terminals.ServerSocket1.serverPort();
    QTcpSocket terminal;
    terminal.connectToHost(QHostAddress::LocalHost, port);
    QTRY_COMPARE(terminals.connectionCount(), 1);
    f.server.cycle.Communikciinddtsa1Click();
    QVERIFY(terminals.listening());
    QCOMPARE(terminals.ServerSocket1.serverPort(), port);
    QCOMPARE(terminals.connectionCount(), 1);
    QCOMPARE(terminal.state(), QAbstractSocket::ConnectedState);
    QVERIFY(f.prompts.errors.isEmpty());
    QCOMPARE(terminals.liveness.alivecount(7), quint8(20));
}

void TestCommCycle::menuItemsFollowCommandsAndStatusTimer() {
    Fixture f;
    CommCycle &cycle = f.server.cycle;
    QVERIFY(cycle.startItemEnabled());
    QVERIFY(!cycle.stopItemEnabled());
    cycle.Communikciinddtsa1Click();
    QVERIFY(cycle.startItemEnabled()); // until the status timer sees the open listener
    QVERIFY(cycle.stopItemEnabled());
    f.server.Timer1Timer();
    QVERIFY(!cycle.startItemEnabled());
    cycle.Kommunikcilelltsa1Click();
    QVERIFY(cycle.startItemEnabled());
    QVERIFY(!cycle.stopItemEnabled());
    // The operator opens the listener from the status label: starting is not offered.
    f.server.terminals.tcpStatusLabelClick();
    f.server.Timer1Timer();
    QVERIFY(!cycle.startItemEnabled());
    f.server.terminals.tcpStatusLabelClick();
    f.server.Timer1Timer();
    QVERIFY(cycle.startItemEnabled());
}

void TestCommCycle::windowMenuRunsTheCommands() {
    Fixture f;
    TForm1 window(f.server);
    QVERIFY(window.Communikciinddtsa1->isEnabled());
    QVERIFY(!window.Kommunikcilelltsa1->isEnabled());
    window.Communikciinddtsa1->trigger();
    QCOMPARE(f.server.cycle.commactive, quint8(1));
    QVERIFY(window.Kommunikcilelltsa1->isEnabled());
    f.server.Timer1Timer();
    QVERIFY(!window.Communikciinddtsa1->isEnabled());
    window.Kommunikcilelltsa1->trigger();
    QCOMPARE(f.server.cycle.commactive, quint8(0));
    QVERIFY(window.Communikciinddtsa1->isEnabled());
    QVERIFY(!window.Kommunikcilelltsa1->isEnabled());
}

QTEST_MAIN(TestCommCycle)
#include "tst_commcycle.moc"
