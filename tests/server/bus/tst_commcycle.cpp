// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/codepage.h"
#include "server/server.h"
#include "server/ui/tform1.h"
#include "support/scriptedprompts.h"
#include "support/server/busframes.h"
#include "support/server/freeterminalport.h"
#include "support/server/serverwithfakes.h"

#include <functional>
#include <QAction>
#include <QMap>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

// The communication cycle: polls and scheduler runs, one message on the line at a time,
// the ticket issue on a poll reply, the print pause and the wait for the history, the
// time-outs and the operator's start and stop commands.
class TestCommCycle : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startUpState();
    void hundredTicksPollNinetyNineTimesAndCallOnce_data();
    void hundredTicksPollNinetyNineTimesAndCallOnce();
    void pollReplies_data();
    void pollReplies();
    void displayCallBytes_data();
    void displayCallBytes();
    void unusablePortStillCountsCallsOff();
    void nothingGoesOutWhileTheLineIsTaken();
    void printPauseHoldsOnlyThePrinter_data();
    void printPauseHoldsOnlyThePrinter();
    void callsByNumberAndRepeatsComeTwoSecondsApart();
    void firstCallsGoBeforeRepeats();
    void repeatNeverFollowsANewerCallOfItsCounter();
    void printWaitsForItsIssuedEvent_data();
    void printWaitsForItsIssuedEvent();
    void takeNeverPutsOffARunDueSooner_data();
    void takeNeverPutsOffARunDueSooner();
    void takesAtOnceEachGetARun();
    void takesWithinASecondAreCalledInTheOrderAsked();
    void printerMessagesNeverHoldUpACall_data();
    void printerMessagesNeverHoldUpACall();
    void missedTicksAreMadeUp_data();
    void missedTicksAreMadeUp();
    void rushAtThePrinterStillCallsEveryTake_data();
    void rushAtThePrinterStillCallsEveryTake();
    void fullQueueStillPrintsATicket();
    void unopenablePortLeavesTicketQueuedUnprinted();
    void lateButtonReplyDoesNotRestartAStoppedCycle();
    void fourthTimeoutStopsCycleAndListener();
    void unattendedOfficeHealsWhenUnitsAnswerAgain();
    void babblingLineLetsPollsGoOn();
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

    // With `answering`, the units acknowledge every message at once (a poll with no
    // button pressed).
    QList<QByteArray> tick(int times = 1) {
        const qsizetype before = port.written.size();
        for (int i = 0; i < times; ++i) {
            const qsizetype sentBefore = port.written.size();
            server.cycle.Timer3Timer();
            if (answering && port.written.size() > sentBefore)
                reply(0x00);
        }
        return splitFrames(port.written.mid(before));
    }
    bool answering = false;
    void reply(quint8 databyte) { port.deliver(QByteArray("!CENTRAL*") + char(databyte)); }
    // Ticks `from` to `to` and names each run that sent more than a poll, "tick:ticket"
    // (the ticket field of its first frame); `before` is told each tick before it runs.
    QStringList callRuns(int from, int to, const std::function<void(int)> &before = {}) {
        QStringList runs;
        for (int at = from; at <= to; ++at) {
            if (before)
                before(at);
            const QList<QByteArray> sent = tick();
            if (sent != QList<QByteArray>{pollFrame} && !sent.isEmpty())
                runs << QStringLiteral("%1:%2").arg(at).arg(
                    QString::fromLatin1(sent.first().mid(10, 4)));
        }
        return runs;
    }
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
    f.answering = true;
    if (callPending)
        f.server.queues.armCall(7, 0);
    const QList<QByteArray> first = f.tick(99);
    QCOMPARE(first.size(), 99);
    QCOMPARE(countFrames(first, pollFrame), 99);
    QCOMPARE(f.server.bus.kind(), MessageKind::Poll);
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
    f.server.startCommunication(false);
    f.tick();
    const qsizetype before = f.port.written.size();
    f.reply(databyte);
    QCOMPARE(f.server.cycle.prnstatus, prnstatus);
    const QList<QByteArray> sent = splitFrames(f.port.written.mid(before));
    QVERIFY(f.port.isOpen());
    QCOMPARE(f.server.bus.lineFree(), queueWithTicket < 0);
    for (int queue = 0; queue < Queues::queueCount; ++queue)
        QCOMPARE(f.server.queues.getfifostatus(quint8(queue)),
                 queue == queueWithTicket ? (1u << 16 | 1u) : quint32(Queues::noTicket));
    if (queueWithTicket < 0) {
        QVERIFY(sent.isEmpty());
        QCOMPARE(f.server.bus.kind(), MessageKind::Poll);
        QCOMPARE(f.server.cycle.printerPause, 0);
        return;
    }
    QCOMPARE(sent.size(), 1);
    QVERIFY(sent.first().startsWith("!PRINTERN\x80  1" + QByteArray::number(queueWithTicket + 1)));
    QCOMPARE(f.server.bus.kind(), MessageKind::PrinterCommand);
    QCOMPARE(f.server.cycle.printerPause, CommCycle::printPauseTicks);
    QCOMPARE(f.server.cycle.Timer3.interval(), 200);
    QVERIFY(f.server.cycle.Timer3.isActive());
}

void TestCommCycle::displayCallBytes_data() {
    QTest::addColumn<int>("ticket");
    QTest::addColumn<int>("counter");
    QTest::addColumn<int>("dpyVolumePosition");
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("ticket 12 at counter 3, volume position 0")
        << 12 << 2 << 0 << QByteArray(" 123\xFF\x01\x02\x2A\x32\x0C\x40\x07\x02\x33\x50\xFF");
    QTest::newRow("ticket 1 at counter 2, volume position 255")
        << 1 << 1 << 255 << QByteArray("  12\x00\x01\x03\x31\x0C\x40\x07\x02\x32\x50\xFF", 15);
    QTest::newRow("ticket 512 at counter 1, volume position 5")
        << 512 << 0 << 5 << QByteArray("5121\xFA\x01\x03\x15\x2A\x32\x0C\x40\x07\x03\x31\x50\xFF");
}

void TestCommCycle::displayCallBytes() {
    QFETCH(int, ticket);
    QFETCH(int, counter);
    QFETCH(int, dpyVolumePosition);
    QFETCH(QByteArray, payload);
    Fixture fixture;
    Server &server = fixture.server;
    server.settings.setComportindex(0);
    server.settings.setDpyVolumePosition(dpyVolumePosition);
    server.queues.armCall(quint16(ticket), quint8(counter));
    server.cycle.sendnextcalling();
    QCOMPARE(fixture.port.written, wireFrame("!DISPLAYN", payload));
    QCOMPARE(server.bus.kind(), MessageKind::DisplayCall);
    QCOMPARE(server.bus.state(), BusTransactions::LineState::AwaitingReply);
    QVERIFY(server.bus.Timer2.isActive());
}

void TestCommCycle::unusablePortStillCountsCallsOff() {
    Fixture f;
    Server &server = f.server;
    f.port.openFailure = 2;
    server.settings.setRepeatPosition(6 - 1);
    server.queues.armCall(40, 3);
    server.cycle.sendnextcalling();
    QCOMPARE(server.queues.callEntry(40).counter, Queues::freeEntry);
    QCOMPARE(server.scheduler.callpos, quint16(41));
    QCOMPARE(f.prompts.errors.size(), 1);
    QVERIFY(f.prompts.errors.first().endsWith("2-File not found."));
    server.cycle.sendnextcalling();
    QCOMPARE(f.prompts.errors.size(), 1); // nothing pending: the port is not tried
    QVERIFY(f.port.written.isEmpty());
    QCOMPARE(server.bus.kind(), MessageKind::None);
}

// A reply can only be matched to its message by order: nothing goes out while the last
// message waits for its answer, a run that falls due meanwhile waits in the bus, and a
// late reply that comes before anything else was sent is its own message's.
void TestCommCycle::nothingGoesOutWhileTheLineIsTaken() {
    Fixture f;
    CommCycle &cycle = f.server.cycle;
    f.server.startCommunication(false);
    f.server.queues.armCall(7, 0);
    cycle.polltick = 95;
    QCOMPARE(f.tick(), QList<QByteArray>{pollFrame});
    // The run falls due while the poll is unanswered: its call waits for the line.
    QVERIFY(f.tick(6).isEmpty());
    QVERIFY(!f.server.bus.lineFree());
    QCOMPARE(f.server.bus.waiting(MessageKind::DisplayCall), 1);
    // The poll's answer frees the line, and the call goes out at once.
    const qsizetype before = f.port.written.size();
    f.reply(0x00);
    const QList<QByteArray> run = splitFrames(f.port.written.mid(before));
    QCOMPARE(run.size(), 1);
    QVERIFY(run.first().startsWith("!DISPLAYN\x0F  71"));
    // No answer within the window: the call is given up; a poll waits meanwhile. The
    // display's late acknowledge is the call's, not a press, and the poll goes next.
    f.server.bus.onReplyWindowEnded();
    QVERIFY(!f.server.bus.lineFree());
    QVERIFY(f.tick().isEmpty());
    f.reply(0x9A);
    QCOMPARE(f.server.queues.getfifostatus(1), quint32(Queues::noTicket));
    QVERIFY(f.port.written.endsWith(pollFrame));
    f.reply(0x00);
    QVERIFY(f.prompts.errors.isEmpty());
}

void TestCommCycle::printPauseHoldsOnlyThePrinter_data() {
    QTest::addColumn<int>("ticksBefore");
    QTest::addColumn<int>("runAtTick");
    QTest::newRow("no run due during the pause") << 5 << -1;
    QTest::newRow("the run falls due during the pause") << 80 << 19;
    QTest::newRow("the run falls due at the pause's first tick") << 98 << 1;
}

// After a ticket print the printer gets nothing for 10 s; display calls go on.
void TestCommCycle::printPauseHoldsOnlyThePrinter() {
    QFETCH(int, ticksBefore);
    QFETCH(int, runAtTick);
    Fixture f;
    CommCycle &cycle = f.server.cycle;
    f.server.startCommunication(false);
    f.answering = true;
    f.tick(ticksBefore);
    f.server.queues.armCall(7, 0);
    f.answering = false;
    f.tick();      // a poll
    f.reply(0x9A); // answered by a press: the ticket prints
    QCOMPARE(cycle.printerPause, CommCycle::printPauseTicks);
    f.reply(0x00); // the printer acknowledges the ticket: the port closes
    QVERIFY(!f.port.isOpen());
    f.answering = true;
    QStringList sent;
    for (int tick = 1; tick <= CommCycle::printPauseTicks; ++tick)
        for (const QByteArray &frame : f.tick())
            sent << QStringLiteral("%1:%2").arg(tick).arg(QString::fromLatin1(frame.left(9)));
    QStringList expected;
    if (runAtTick > 0)
        expected << QStringLiteral("%1:!DISPLAYN").arg(runAtTick);
    expected << QStringLiteral("%1:!PRINTERS").arg(CommCycle::printPauseTicks);
    QCOMPARE(sent, expected);
    QCOMPARE(cycle.Timer3.interval(), 200);
}

// A call by number and a repeat bring the run forward as a take does; calls asked for
// at once go out about 2 s apart.
void TestCommCycle::callsByNumberAndRepeatsComeTwoSecondsApart() {
    Fixture f;
    f.answering = true;
    f.server.settings.setRepeatPosition(5); // one announcement each
    Queues &queues = f.server.queues;
    f.tick(20);
    queues.setinfifo(0); // ticket 1
    queues.getfromfifo(0);
    queues.armCall(40, 3);
    Q_EMIT f.server.terminals.callCommanded(TerminalRequest::Kind::CallNumber, 40, 3);
    queues.armCall(41, 6);
    Q_EMIT f.server.terminals.callCommanded(TerminalRequest::Kind::RepeatCall, 41, 6);
    QCOMPARE(f.callRuns(21, 60), (QStringList{"30:  11", "40: 404", "50: 417"}));
}

void TestCommCycle::firstCallsGoBeforeRepeats() {
    Fixture f;
    f.answering = true;
    f.server.settings.setRepeatPosition(3); // three announcements each
    Queues &queues = f.server.queues;
    queues.armCall(5, 0);
    f.server.cycle.polltick = 99;
    f.tick(); // ticket 5's first call; two repeats left
    queues.armCall(9, 1);
    f.server.cycle.bringCallForward();
    f.server.scheduler.callpos = 0;
    // Ticket 9's first call comes before 5's repeat although 5 comes first in the
    // table; each repeat follows its call by 20 s and the run that brings it, 2 s.
    QCOMPARE(f.callRuns(1, 200), (QStringList{"10:  92", "110:  51", "120:  92"}));
}

void TestCommCycle::repeatNeverFollowsANewerCallOfItsCounter() {
    Fixture f;
    f.answering = true;
    f.server.settings.setRepeatPosition(3); // three announcements each
    Queues &queues = f.server.queues;
    queues.armCall(5, 0);
    f.server.cycle.polltick = 99;
    f.tick(); // ticket 5's first call; two repeats left
    const QStringList runs = f.callRuns(1, 400, [&](int tick) {
        if (tick == 51) { // counter 1 calls its next customer before 5's repeat fell due
            queues.armCall(6, 0);
            f.server.cycle.bringCallForward();
        }
    });
    // Ticket 5 is never said again; each of 6's repeats goes out 20 s after its previous
    // announcement, in the run every 20 s brings.
    QCOMPARE(runs, (QStringList{"60:  61", "160:  61", "260:  61"}));
    QCOMPARE(queues.callEntry(5).counter, Queues::freeEntry);
}

void TestCommCycle::printWaitsForItsIssuedEvent_data() {
    QTest::addColumn<int>("writtenAfterTicks");
    QTest::addColumn<bool>("printedUnwritten");
    QTest::newRow("written after 3 ticks: printed then") << 3 << false;
    QTest::newRow("never written: printed after 2 s, said once") << -1 << true;
}

// A ticket is printed once its issued event is on the disk; the cycle polls meanwhile,
// and presses that come in the wait print in their order after it.
void TestCommCycle::printWaitsForItsIssuedEvent() {
    QFETCH(int, writtenAfterTicks);
    QFETCH(bool, printedUnwritten);
    Fixture f;
    CommCycle &cycle = f.server.cycle;
    quint64 written = 0;
    quint64 issued = 0;
    QList<quint16> unwritten;
    cycle.recordIssued = [&](quint8, quint32, bool) {
        return ++issued;
    };
    cycle.issuedWritten = [&](quint64 sequence) {
        return sequence <= written;
    };
    cycle.printedUnwritten = [&](quint16 ticket) {
        unwritten << ticket;
    };
    f.server.startCommunication(false);
    f.tick();
    f.reply(0x80); // ticket 1, button 1
    QCOMPARE(f.server.bus.waiting(MessageKind::PrinterCommand), 1);
    const qsizetype before = f.port.written.size();
    for (int tick = 1; tick <= CommCycle::issuedWaitTicks; ++tick) {
        if (tick == writtenAfterTicks) {
            written = issued;
            f.server.bus.sendWaiting(); // the writer's word
        }
        if (!f.server.bus.lineFree())
            f.reply(0x00); // the printer acknowledges the ticket
        f.tick();
        if (!f.server.bus.lineFree())
            f.reply(tick == 1 ? 0x90 : 0x00); // a second press, button 2, at the first poll
    }
    QStringList sent;
    for (const QByteArray &frame : splitFrames(f.port.written.mid(before)))
        sent << (frame.startsWith("!PRINTERN") ? QString::fromLatin1(frame.mid(10, 4))
                                               : QString::fromLatin1(frame.left(9)));
    const int polls = printedUnwritten ? CommCycle::issuedWaitTicks - 1 : writtenAfterTicks - 1;
    QCOMPARE(sent, QStringList(polls, QStringLiteral("!PRINTERS")) << QStringLiteral("  11"));
    // The second press prints after the first ticket's pause.
    QCOMPARE(f.server.bus.waiting(MessageKind::PrinterCommand), 1);
    QCOMPARE(f.server.queues.getfifostatus(1), 1u << 16 | 2u);
    QCOMPARE(unwritten, printedUnwritten ? QList<quint16>{1} : QList<quint16>{});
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
    f.answering = true;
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
    f.answering = true;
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
}

void TestCommCycle::printerMessagesNeverHoldUpACall_data() {
    QTest::addColumn<int>("replyMs");
    // The ticks before the run that sent a poll: 1 to lastPoll, each.
    QTest::addColumn<int>("lastPoll");
    QTest::addColumn<QStringList>("atRun");
    QTest::newRow("a printer answering at once: polls up to the run")
        << 0 << 9 << QStringList{"!DISPLAYN"};
    // Polls sent 400 and 200 ms before the run would still wait for their answer: the
    // poll waits for the call.
    QTest::newRow("a printer answering after 450 ms: no poll in the last 450 ms")
        << 450 << 7 << QStringList{"!DISPLAYN", "!PRINTERS"};
}

// A poll the printer would still be answering when a run falls due is not sent: the call
// goes out on time, and the polls go on after it.
void TestCommCycle::printerMessagesNeverHoldUpACall() {
    QFETCH(int, replyMs);
    QFETCH(int, lastPoll);
    Fixture f;
    f.server.settings.setRepeatPosition(5); // one announcement each
    f.tick();                               // a poll, answered after replyMs
    if (replyMs > 0)
        QTest::qWait(replyMs);
    f.reply(0x00);
    QVERIFY(f.server.bus.printerReplyMs() >= replyMs);
    f.server.queues.armCall(7, 0);
    f.server.cycle.bringCallForward(); // the run in 10 ticks
    f.answering = true;                // every later message answered at once
    for (int tick = 1; tick < 10; ++tick)
        QCOMPARE(f.tick(), tick <= lastPoll ? QList<QByteArray>{pollFrame} : QList<QByteArray>{});
    QStringList atRun;
    for (const QByteArray &frame : f.tick())
        atRun << QString::fromLatin1(frame.left(9));
    QTEST(atRun, "atRun");
}

void TestCommCycle::missedTicksAreMadeUp_data() {
    QTest::addColumn<int>("firedAtMs");
    QTest::addColumn<int>("ticksMade");
    QTest::newRow("on time") << 400 << 1;
    QTest::newRow("a little early") << 390 << 1;
    QTest::newRow("after a 500 ms stop: the two missed ticks too") << 900 << 3;
    QTest::newRow("after a 5 s stop: a second made up, the rest stood") << 5200 << 6;
}

// The timer fires `firedAtMs` after the cycle started, its previous tick at 200 ms.
void TestCommCycle::missedTicksAreMadeUp() {
    QFETCH(int, firedAtMs);
    Fixture f;
    CommCycle &cycle = f.server.cycle;
    cycle.Communikciinddtsa1Click();
    cycle.tickUpTo(200);
    QCOMPARE(cycle.polltick, quint8(1));
    cycle.tickUpTo(firedAtMs);
    QTEST(int(cycle.polltick) - 1, "ticksMade");
    // The next tick on time is one tick.
    const quint8 before = cycle.polltick;
    cycle.tickUpTo(firedAtMs + CommCycle::tickMs);
    QCOMPARE(cycle.polltick, quint8(before + 1));
}

// Counters 4, 2, 3 and 1 take tickets 4, 2, 3 and 1 within one second: they are called
// in that order, the k-th within 2 k + 0.5 s of the first take.
void TestCommCycle::takesWithinASecondAreCalledInTheOrderAsked() {
    Fixture f;
    f.server.settings.setRepeatPosition(5); // one announcement each
    Queues &queues = f.server.queues;
    for (quint8 counter = 0; counter < 4; ++counter)
        queues.setinfifo(counter); // ticket n + 1 waits at counter n + 1
    f.answering = true;
    f.tick(20);
    QStringList calls;
    const auto tickAndNoteCalls = [&](int tick) {
        for (const QByteArray &frame : f.tick())
            if (frame.startsWith("!DISPLAYN"))
                calls << QStringLiteral("%1:%2").arg(tick).arg(
                    QString::fromLatin1(frame.mid(10, 3)));
    };
    int tick = 0;
    for (const quint8 counter : {3, 1, 2, 0}) {
        queues.getfromfifo(counter);
        tickAndNoteCalls(tick++);
    }
    while (tick < 50)
        tickAndNoteCalls(tick++);
    // Ticks count from the first take, 200 ms each: 2 k + 0.5 s is tick 10 k + 2.
    QCOMPARE(calls, (QStringList{"9:  4", "19:  2", "29:  3", "39:  1"}));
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
// for the given time. Time is the sum of the timer intervals the cycle waited for.
// Every take must be announced about 2 s later: the print pause holds only the printer.
void TestCommCycle::rushAtThePrinterStillCallsEveryTake() {
    QFETCH(int, takeEveryMs);
    QFETCH(int, repeatnum);
    Fixture f;
    f.server.settings.setRepeatPosition(6 - repeatnum);
    CommCycle &cycle = f.server.cycle;
    f.server.startCommunication(false);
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
        constexpr qint64 callWithinMs = CommCycle::callLeadAfterTake * CommCycle::tickMs;
        if (take.value() > dayMs - callWithinMs)
            continue; // taken too close to the end to be called yet
        QVERIFY2(firstCalledAt.contains(take.key()),
                 qPrintable(QStringLiteral("ticket %1 never called").arg(take.key())));
        const qint64 wait = firstCalledAt.value(take.key()) - take.value();
        QVERIFY2(
            wait <= callWithinMs,
            qPrintable(
                QStringLiteral("ticket %1 called %2 ms after its take").arg(take.key()).arg(wait)));
    }
}

void TestCommCycle::fullQueueStillPrintsATicket() {
    Fixture f;
    f.server.startCommunication(false);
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
    f.server.startCommunication(false);
    f.tick();
    // The port fails to reopen after the poll (another program took it meanwhile).
    f.port.close();
    f.port.openFailure = 5;
    cycle.getkey(0xA0);
    QCOMPARE(f.server.queues.getfifostatus(2), 1u << 16 | 1u);
    QCOMPARE(f.server.bus.kind(), MessageKind::Poll);
    QCOMPARE(f.server.bus.waiting(MessageKind::PrinterCommand), 0);
    QCOMPARE(cycle.Timer3.interval(), 200);
    QCOMPARE(f.prompts.errors.size(), 1);
    QVERIFY(f.prompts.errors.first().endsWith("5-Access denied."));
}

void TestCommCycle::lateButtonReplyDoesNotRestartAStoppedCycle() {
    Fixture f;
    CommCycle &cycle = f.server.cycle;
    f.server.startCommunication(false);
    f.tick();
    f.server.stopCommunication();
    f.reply(0x9A);
    QCOMPARE(f.server.queues.getfifostatus(1), 1u << 16 | 1u);
    QCOMPARE(f.server.bus.kind(), MessageKind::PrinterCommand);
    QVERIFY(!cycle.Timer3.isActive());
    QCOMPARE(cycle.commactive, quint8(0));
}

void TestCommCycle::fourthTimeoutStopsCycleAndListener() {
    Fixture f;
    CommCycle &cycle = f.server.cycle;
    f.server.startCommunication(false);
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
    f.server.startCommunication(false);
    QVERIFY(cycle.Timer3.isActive());
    QVERIFY(f.server.terminals.listening());
    QCOMPARE(f.server.bus.timeouts(), quint8(0));
    f.server.bus.Timer2Timer();
    QVERIFY(cycle.Timer3.isActive());
    QVERIFY(f.server.terminals.listening());
}

// Started with --start, the units are silent for 100 s (in virtual time: each message's
// window and every 20 s time-out are run by hand). No box waits for a click, the clerks
// are answered throughout and their take waits for the line, the line is tried every 5 s,
// and once the units answer the take is called and a press printed, with no click.
void TestCommCycle::unattendedOfficeHealsWhenUnitsAnswerAgain() {
    Fixture f;
    BusTransactions &bus = f.server.bus;
    QSignalSpy notices(&f.server, &Server::noticeRaised);
    QSignalSpy withdrawn(&f.server, &Server::noticeWithdrawn);
    QVERIFY(listenOnFreeTerminalPort(f.server));
    f.server.startCommunication(true);
    f.server.queues.setinfifo(1); // ticket 1 waits at counter 2
    QTcpSocket clerk;
    clerk.connectToHost(QHostAddress::LocalHost, f.server.terminals.ServerSocket1.serverPort());
    QVERIFY(clerk.waitForConnected(5000));
    constexpr int silentTicks = 100 * 1000 / CommCycle::tickMs;
    constexpr int timeoutTicks = 20 * 1000 / CommCycle::tickMs;
    int pollsWhileSilent = 0;
    for (int tick = 1; tick <= silentTicks; ++tick) {
        const QList<QByteArray> sent = f.tick();
        if (bus.unitsSilent())
            pollsWhileSilent += int(countFrames(sent, pollFrame));
        if (!bus.lineFree()) {
            bus.onReplyWindowEnded();
            bus.onLineQuiet();
        }
        if (tick % timeoutTicks == 0)
            bus.Timer2Timer();
        if (tick == silentTicks / 2) {
            clerk.write("RS1");
            QTRY_VERIFY(clerk.bytesAvailable() > 0);
            QVERIFY(clerk.readAll().startsWith("ST"));
            clerk.write("NN1");
            QTRY_COMPARE(f.server.queues.callEntry(1).counter, quint8(1));
        }
    }
    QVERIFY(f.prompts.errors.isEmpty());
    QVERIFY(f.server.terminals.listening());
    QVERIFY(f.server.cycle.Timer3.isActive());
    QCOMPARE(notices.size(), 1);
    QVERIFY(notices.first().first().toString().contains("nem válaszolnak"));
    const int silentAfterTicks = timeoutTicks;
    QCOMPARE(pollsWhileSilent, (silentTicks - silentAfterTicks) / CommCycle::silentRetryTicks);
    // The take's call waited: not one announcement was counted off.
    QCOMPARE(f.server.queues.callEntry(1).remaining, quint8(f.server.settings.repeatnum()));

    // The units answer the next slow poll: polling, the call and the print go on.
    QList<QByteArray> sent;
    while (sent.isEmpty())
        sent = f.tick();
    QCOMPARE(sent, QList<QByteArray>{pollFrame});
    const qsizetype before = f.port.written.size();
    f.reply(0x90); // a press at button 2
    // The notice of the silence goes, and the log says how long it lasted.
    QCOMPARE(notices.size(), 1);
    QCOMPARE(withdrawn.size(), 1);
    QCOMPARE(withdrawn.first().first(), notices.first().first());
    QVERIFY(
        f.server.commlog.lines().last().contains(toCodepage(QStringLiteral("újra válaszolnak"))));
    QVERIFY(!bus.unitsSilent());
    // The run that waited is due at once: its call goes first, then the ticket prints.
    QList<QByteArray> after;
    for (int tick = 0; tick < CommCycle::callInterval && after.size() < 2; ++tick) {
        if (bus.lineFree())
            f.tick();
        else
            f.reply(0x00);
        after = splitFrames(f.port.written.mid(before));
    }
    QCOMPARE(after.size(), 2);
    QVERIFY(after.first().startsWith("!DISPLAYN\x0F  1"));
    QVERIFY(after.last().startsWith("!PRINTERN"));
    QVERIFY(f.prompts.errors.isEmpty());
}

// A unit that sends a byte every 30 ms holds nothing up: for 15 s of noise (in virtual
// time) every given-up poll's drain ends at its limit, the fault is said once, and the
// cycle goes on polling.
void TestCommCycle::babblingLineLetsPollsGoOn() {
    Fixture f;
    BusTransactions &bus = f.server.bus;
    QSignalSpy notices(&f.server, &Server::noticeRaised);
    f.server.startCommunication(false);
    const int noiseTicks = 15 * 1000 / CommCycle::tickMs;
    int polls = 0;
    for (int tick = 0; tick < noiseTicks; ++tick) {
        f.port.deliver("\x55");
        polls += int(countFrames(f.tick(), pollFrame));
        f.port.deliver("\xAA");
        bus.onReplyWindowEnded();
        f.port.deliver("\x55");
        bus.onDrainLimit();
    }
    QCOMPARE(polls, noiseTicks);
    QCOMPARE(notices.size(), 1);
    QVERIFY(notices.first().first().toString().contains(
        QStringLiteral("folyamatosan érkeznek bájtok")));
    QVERIFY(f.prompts.errors.isEmpty());
}

void TestCommCycle::stopAndStartDuringThePause() {
    Fixture f;
    CommCycle &cycle = f.server.cycle;
    f.server.startCommunication(false);
    f.tick(3);
    f.reply(0x9A);
    f.server.stopCommunication();
    QVERIFY(!cycle.Timer3.isActive());
    QVERIFY(!f.server.terminals.listening());
    QCOMPARE(cycle.commactive, quint8(0));
    QCOMPARE(cycle.polltick, quint8(3));
    f.server.startCommunication(false);
    QVERIFY(cycle.Timer3.isActive());
    QCOMPARE(cycle.Timer3.interval(), 200);
    QCOMPARE(cycle.polltick, quint8(3));
    QCOMPARE(cycle.commactive, quint8(1));
    // The printer's pause goes on where it was: no poll until it is over.
    f.reply(0x00);
    QVERIFY(f.tick(CommCycle::printPauseTicks - 1).isEmpty());
    QCOMPARE(f.tick(), QList<QByteArray>{pollFrame});
    QCOMPARE(cycle.polltick, quint8(3 + CommCycle::printPauseTicks));
}

void TestCommCycle::startWhileListenerOpenKeepsItsConnections() {
    Fixture f;
    TerminalService &terminals = f.server.terminals;
    QVERIFY(listenOnFreeTerminalPort(f.server));
    const quint16 port = terminals.ServerSocket1.serverPort();
    QTcpSocket terminal;
    terminal.connectToHost(QHostAddress::LocalHost, port);
    QTRY_COMPARE(terminals.connectionCount(), 1);
    f.server.startCommunication(false);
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
    f.server.startCommunication(false);
    QVERIFY(cycle.startItemEnabled()); // until the status timer sees the open listener
    QVERIFY(cycle.stopItemEnabled());
    f.server.Timer1Timer();
    QVERIFY(!cycle.startItemEnabled());
    f.server.stopCommunication();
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
