#include "server/server.h"
#include "server/ui/tform1.h"
#include "support/scriptedprompts.h"
#include "support/server/busframes.h"
#include "support/server/serverwithfakes.h"

#include <QAction>
#include <QMap>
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
    void printPauseCountsAsTheTicksItSpanned_data();
    void printPauseCountsAsTheTicksItSpanned();
    void takeNeverPutsOffARunDueSooner_data();
    void takeNeverPutsOffARunDueSooner();
    void takesAtOnceEachGetARun();
    void rushAtThePrinterStillCallsEveryTake_data();
    void rushAtThePrinterStillCallsEveryTake();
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

void TestCommCycle::printPauseCountsAsTheTicksItSpanned_data() {
    QTest::addColumn<int>("ticksBefore");
    QTest::addColumn<bool>("callAtPauseEnd");
    QTest::addColumn<int>("polltickAfter");
    QTest::newRow("5 + 50: the tick after the pause polls") << 5 << false << 55;
    QTest::newRow("49 + 50: one tick short of the run") << 49 << false << 99;
    QTest::newRow("50 + 50: the run falls due at the pause's end") << 50 << true << 0;
    QTest::newRow("95 + 50: a run due during the pause is made, not skipped") << 95 << true << 0;
}

void TestCommCycle::printPauseCountsAsTheTicksItSpanned() {
    QFETCH(int, ticksBefore);
    QFETCH(bool, callAtPauseEnd);
    QFETCH(int, polltickAfter);
    Fixture f;
    CommCycle &cycle = f.server.cycle;
    cycle.Communikciinddtsa1Click();
    f.tick(ticksBefore);
    f.server.queues.armCall(7, 0);
    f.reply(0x9A);
    QCOMPARE(cycle.Timer3.interval(), 10000);
    QVERIFY(cycle.Timer3.remainingTime() > 9000);
    f.reply(0x00); // the printer acknowledges the ticket: the port closes
    QVERIFY(!f.port.isOpen());
    QCOMPARE(f.server.bus.waitreply, quint8(0));
    const QList<QByteArray> atPauseEnd = f.tick();
    QCOMPARE(atPauseEnd.size(), 1);
    QCOMPARE(atPauseEnd.first().startsWith("!DISPLAYN\x0F  71"), callAtPauseEnd);
    if (!callAtPauseEnd)
        QCOMPARE(atPauseEnd.first(), pollFrame);
    QCOMPARE(cycle.Timer3.interval(), 200);
    QCOMPARE(cycle.polltick, quint8(polltickAfter));
    QVERIFY(f.port.isOpen());
    // Back to one tick per 200 ms.
    f.tick();
    QCOMPARE(cycle.polltick, quint8((polltickAfter + 1) % CommCycle::callInterval));
}

void TestCommCycle::takeNeverPutsOffARunDueSooner_data() {
    QTest::addColumn<int>("polltickBefore");
    QTest::addColumn<int>("polltickAfter");
    QTest::newRow("early in the interval: ten ticks to the run") << 37 << 90;
    QTest::newRow("run due in five ticks stays there") << 95 << 95;
    QTest::newRow("run due at the next tick stays there") << 99 << 99;
}

void TestCommCycle::takeNeverPutsOffARunDueSooner() {
    QFETCH(int, polltickBefore);
    QFETCH(int, polltickAfter);
    Fixture f;
    f.server.cycle.polltick = quint8(polltickBefore);
    f.server.queues.setinfifo(3);
    f.server.queues.getfromfifo(3);
    QCOMPARE(f.server.cycle.polltick, quint8(polltickAfter));
    const QList<QByteArray> untilTheRun = f.tick(100 - polltickAfter);
    QVERIFY(untilTheRun.last().startsWith("!DISPLAYN\x0F  14"));
}

void TestCommCycle::takesAtOnceEachGetARun() {
    Fixture f;
    f.server.settings.setRepeatPosition(5); // one announcement each
    Queues &queues = f.server.queues;
    for (quint8 counter : {2, 0, 5})
        queues.setinfifo(counter); // tickets 1, 2 and 3
    f.tick(20);
    for (quint8 counter : {2, 0, 5})
        queues.getfromfifo(counter);
    // Runs at ticks 30, 40 and 50, then back to the whole interval.
    QStringList runs;
    for (int tick = 21; tick <= 160; ++tick) {
        const QList<QByteArray> sent = f.tick();
        if (sent != QList<QByteArray>{pollFrame})
            runs << QStringLiteral("%1:%2").arg(tick).arg(
                sent.isEmpty() ? QString('-') : QString::fromLatin1(sent.first().mid(10, 4)));
    }
    QCOMPARE(runs, (QStringList{"30:  13", "40:  21", "50:  36", "150:-"}));
    QCOMPARE(f.server.cycle.takesAwaitingRun, quint8(0));
}

void TestCommCycle::rushAtThePrinterStillCallsEveryTake_data() {
    QTest::addColumn<int>("takeEveryMs");
    QTest::addColumn<int>("repeatnum");
    QTest::newRow("a take every 20 s, one announcement each") << 20000 << 1;
    QTest::newRow("a take every 20 s, three announcements each") << 20000 << 3;
    QTest::newRow("a take every 12 s") << 12000 << 1;
    QTest::newRow("a take every 5 s, faster than the tickets come") << 5000 << 2;
}

// The printer has a customer at every poll, so every poll is followed by a print pause,
// while counter 1 takes the next customer whenever one waits and the clerk has served
// for the given time. Time is the sum of the timer
// intervals the cycle waited for. Every take must be announced within one print pause
// and one tick: the worst case is a take just after a poll that starts a pause.
void TestCommCycle::rushAtThePrinterStillCallsEveryTake() {
    QFETCH(int, takeEveryMs);
    QFETCH(int, repeatnum);
    Fixture f;
    f.server.settings.setRepeatPosition(6 - repeatnum);
    CommCycle &cycle = f.server.cycle;
    cycle.Communikciinddtsa1Click();
    QMap<int, qint64> takenAt;
    QMap<int, qint64> firstCalledAt;
    qint64 now = 0;
    qint64 nextTake = takeEveryMs;
    constexpr qint64 dayMs = 5 * 60 * 1000;
    while (now < dayMs) {
        now += cycle.Timer3.interval();
        const QList<QByteArray> sent = f.tick();
        QVERIFY(sent.size() <= 1); // a run with nothing due sends nothing
        if (sent == QList<QByteArray>{pollFrame}) {
            f.reply(0x80); // a customer at button 1: a ticket prints
            f.reply(0x00); // the printer acknowledges it
        } else if (!sent.isEmpty()) {
            QVERIFY(sent.first().startsWith("!DISPLAYN"));
            const int ticket = sent.first().mid(10, 3).trimmed().toInt();
            if (!firstCalledAt.contains(ticket))
                firstCalledAt.insert(ticket, now);
            f.reply(0x00);
        }
        const quint32 head = f.server.queues.getfifostatus(0);
        if (now >= nextTake && quint16(head) != Queues::noTicket) {
            f.server.queues.getfromfifo(0);
            takenAt.insert(int(quint16(head)), now);
            nextTake = now + takeEveryMs; // the clerk serves before taking again
        }
    }
    QVERIFY(takenAt.size() >= dayMs / std::max(takeEveryMs, 20000));
    for (auto take = takenAt.cbegin(); take != takenAt.cend(); ++take) {
        if (take.value() > dayMs - CommCycle::printPauseMs - CommCycle::tickMs)
            continue; // taken too close to the end to be called yet
        QVERIFY2(firstCalledAt.contains(take.key()),
                 qPrintable(QStringLiteral("ticket %1 never called").arg(take.key())));
        const qint64 wait = firstCalledAt.value(take.key()) - take.value();
        QVERIFY2(
            wait <= CommCycle::printPauseMs + CommCycle::tickMs,
            qPrintable(
                QStringLiteral("ticket %1 called %2 ms after its take").arg(take.key()).arg(wait)));
    }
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
    f.tick(); // it stands for the 50 ticks of the pause
    QCOMPARE(cycle.Timer3.interval(), 200);
    QCOMPARE(cycle.polltick, quint8(53));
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
