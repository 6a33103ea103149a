// SPDX-License-Identifier: GPL-3.0-or-later
// The bus's behaviour where the fake and the real serial line could differ: every case
// runs on the fake port and on the real adapter over a pseudo-terminal, except the few
// that only the fake can show, each with the reason.
#include "server/bus/testpanel.h"
#include "support/server/busframes.h"
#include "support/server/fakeserialport.h"
#include "support/server/serveronline.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QtTest>
#include <stdexcept>

Q_DECLARE_METATYPE(BusLine::Kind)

namespace {
// Who puts the message on the line.
enum class Sender { Cycle, Scheduler, TestPage, Download };
// How its reply comes.
enum class Arrival { OneChunk, ByteByByte, GarbageFirst, AfterTheWindow };
} // namespace
Q_DECLARE_METATYPE(Sender)
Q_DECLARE_METATYPE(Arrival)

namespace {

const QByteArray pollFrame("!PRINTERS\x00\x68", 11);

// Times short enough that no case sleeps through the real 1.5 s window.
BusTiming shortTimes() {
    BusTiming timing;
    timing.replyWindowMs = 100;
    timing.replyWindowCapMs = 1000;
    return timing;
}

// A unit's reply: "!CENTRAL", '*' or '?', the data byte.
QByteArray reply(char kind, quint8 databyte) {
    return QByteArray("!CENTRAL") + kind + char(databyte);
}

// The next whole frame the server puts on the line, or what came of it in `timeoutMs`.
QByteArray nextFrame(BusLine &line, int timeoutMs) {
    QByteArray frame = line.fromServer(10, timeoutMs);
    if (frame.size() >= 10)
        frame += line.fromServer(10 + quint8(frame.at(9)) + 1 - frame.size(), timeoutMs);
    return frame;
}

} // namespace

class TestBusLines : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everySendersReplyIsActedOn_data();
    void everySendersReplyIsActedOn();
    void doubledReplyStillPrintsTheTicket_data() { lines(); }
    void lateReplyOfAGivenUpPollIsPrinted_data() { lines(); }
    void lateReplyOfAGivenUpPollIsPrinted();
    void replyWaitingBehindAHeldUpWindowIsRead();
    void doubledReplyStillPrintsTheTicket();
    void replyArrivingWhileRefusalBoxIsOpenIsHandledWhenItCloses_data() { lines(); }
    void replyArrivingWhileRefusalBoxIsOpenIsHandledWhenItCloses();
    void rejectedWriteReachesErrorHandlerWithoutReplyTimer_data() { lines(); }
    void rejectedWriteReachesErrorHandlerWithoutReplyTimer();
    void startWhileRunningKeepsThePrintPause_data() { lines(); }
    void noiseOnTheLineLetsPollsGoOn_data() { lines(); }
    void noiseOnTheLineLetsPollsGoOn();
    void startWhileRunningKeepsThePrintPause();
    void writeRejectedLaterFromEventLoopReachesErrorHandler();

private:
    static void lines() {
        QTest::addColumn<BusLine::Kind>("kind");
        QTest::newRow("fake") << BusLine::Kind::Fake;
        QTest::newRow("pty") << BusLine::Kind::Pty;
    }
};

void TestBusLines::everySendersReplyIsActedOn_data() {
    QTest::addColumn<BusLine::Kind>("kind");
    QTest::addColumn<Sender>("sender");
    QTest::addColumn<Arrival>("arrival");
    const std::pair<const char *, BusLine::Kind> kinds[] = {{"fake", BusLine::Kind::Fake},
                                                            {"pty", BusLine::Kind::Pty}};
    const std::pair<const char *, Sender> senders[] = {{"poll", Sender::Cycle},
                                                       {"call", Sender::Scheduler},
                                                       {"test page", Sender::TestPage},
                                                       {"download", Sender::Download}};
    const std::pair<const char *, Arrival> arrivals[] = {
        {"one chunk", Arrival::OneChunk},
        {"byte by byte", Arrival::ByteByByte},
        {"garbage first", Arrival::GarbageFirst},
        {"after the window", Arrival::AfterTheWindow}};
    for (const auto &[kindName, kind] : kinds)
        for (const auto &[senderName, sender] : senders)
            for (const auto &[arrivalName, arrival] : arrivals)
                QTest::addRow("%s, %s, %s", kindName, senderName, arrivalName)
                    << kind << sender << arrival;
}

// Each sender's message and its reply in every way it can come, the late one included:
// the reply is acted on as that message's, and the line is free or streaming after it.
void TestBusLines::everySendersReplyIsActedOn() {
    QFETCH(BusLine::Kind, kind);
    QFETCH(Sender, sender);
    QFETCH(Arrival, arrival);
    ServerOnLine f(kind, shortTimes());
    TestPanel panel(f.server.bus, f.server.settings, f.server.texts, f.server.prompts);
    QSignalSpy status(&f.server.bus, &BusTransactions::printerStatusAcknowledged);
    QByteArray header;
    switch (sender) {
    case Sender::Cycle:
        f.server.cycle.Timer3Timer();
        header = "!PRINTERS";
        break;
    case Sender::Scheduler:
        f.server.queues.armCall(7, 0);
        f.server.cycle.sendnextcalling();
        header = "!DISPLAYN";
        break;
    case Sender::TestPage:
        panel.Button5Click();
        header = "!PRINTERS";
        break;
    case Sender::Download:
        f.server.promImage.replace(QByteArray(PromImage::pagesize, 'd'), 1);
        QVERIFY(QFile(f.server.settings.filePath(PromImage::dataFileName))
                    .open(QIODevice::WriteOnly)); // an image of the directory alone
        f.server.promDownload.Letlts1Click(PromDownload::DPY);
        header = "!DISPLAYP";
        break;
    }
    QVERIFY(nextFrame(*f.line, 5000).startsWith(header));
    const QByteArray answer = reply('*', 0x90);
    switch (arrival) {
    case Arrival::OneChunk:
        f.line->unitsSend(answer);
        break;
    case Arrival::ByteByByte:
        for (const char byte : answer) {
            f.line->unitsSend(QByteArray(1, byte));
            QTest::qWait(2);
        }
        break;
    case Arrival::GarbageFirst:
        f.line->unitsSend(QByteArray("\x00\xFF!CEN*x", 9));
        f.line->unitsSend(answer);
        break;
    case Arrival::AfterTheWindow:
        QTRY_VERIFY_WITH_TIMEOUT(f.server.bus.state() != BusTransactions::LineState::AwaitingReply,
                                 2000);
        f.line->unitsSend(answer);
        break;
    }
    switch (sender) {
    case Sender::Cycle:
        QTRY_COMPARE_WITH_TIMEOUT(f.server.queues.getfifostatus(1), 1u << 16 | 1u, 2000);
        QVERIFY(nextFrame(*f.line, 2000).startsWith("!PRINTERN"));
        break;
    case Sender::Scheduler:
        QTRY_VERIFY_WITH_TIMEOUT(!f.line->port().isOpen(), 2000);
        QVERIFY(f.server.bus.lineFree());
        break;
    case Sender::TestPage:
        QTRY_COMPARE_WITH_TIMEOUT(status.size(), 1, 2000);
        QCOMPARE(status.first().first().value<quint8>(), quint8(0x90));
        QVERIFY(f.server.bus.lineFree());
        break;
    case Sender::Download:
        QTRY_COMPARE_WITH_TIMEOUT(f.server.bus.state(), BusTransactions::LineState::Streaming,
                                  2000);
        QCOMPARE(f.line->fromServer(3 + PromImage::pagesize, 2000).size(), 3 + PromImage::pagesize);
        f.server.promDownload.Button1Click();
        break;
    }
    QVERIFY(f.prompts.errors.isEmpty());
}

// A unit answers twice in one burst: the button press and a second acknowledge. The
// second came before the print went out, so it is not the print's answer: the print is
// on the line whole, and only the printer's own acknowledge closes the port.
void TestBusLines::doubledReplyStillPrintsTheTicket() {
    QFETCH(BusLine::Kind, kind);
    ServerOnLine f(kind);
    f.server.cycle.Timer3Timer();
    QCOMPARE(f.line->fromServer(11, 5000), pollFrame);
    f.line->unitsSend(reply('*', 0x90) + reply('*', 0x00));
    const QByteArray print = nextFrame(*f.line, 1000);
    QVERIFY2(print.startsWith("!PRINTERN"), print.toHex(' ').constData());
    QCOMPARE(splitFrames(print).size(), 1);
    QCOMPARE(print, wireFrame(print.left(9), print.mid(10, quint8(print.at(9)))));
    QCOMPARE(f.server.queues.getfifostatus(1), 1u << 16 | 1u); // button 2
    QTest::qWait(200);
    QVERIFY(f.line->port().isOpen());
    QVERIFY(!f.server.bus.lineFree());
    f.line->unitsSend(reply('*', 0x00));
    QTRY_VERIFY_WITH_TIMEOUT(!f.line->port().isOpen(), 5000);
    QVERIFY(f.server.bus.lineFree());
}

// No reply within the window: the poll is given up, and the press that then arrives,
// before anything else was sent, can only be its reply: the ticket is issued and
// printed, and the units get a longer window, said once.
void TestBusLines::lateReplyOfAGivenUpPollIsPrinted() {
    QFETCH(BusLine::Kind, kind);
    ServerOnLine f(kind, shortTimes());
    BusTransactions &bus = f.server.bus;
    QSignalSpy notices(&f.server, &Server::noticeRaised);
    f.server.cycle.Timer3Timer();
    QCOMPARE(f.line->fromServer(11, 5000), pollFrame);
    QTRY_VERIFY_WITH_TIMEOUT(bus.state() != BusTransactions::LineState::AwaitingReply, 2000);
    f.line->unitsSend(reply('*', 0x90));
    QTRY_COMPARE_WITH_TIMEOUT(f.server.queues.getfifostatus(1), 1u << 16 | 1u, 2000);
    QVERIFY(nextFrame(*f.line, 2000).startsWith("!PRINTERN"));
    QVERIFY(bus.replyWindowMs() > shortTimes().replyWindowMs);
    QCOMPARE(notices.size(), 1);
    QVERIFY(notices.first().first().toString().contains(
        QStringLiteral("később a válaszra várás idejénél")));
    QVERIFY(f.prompts.errors.isEmpty());
}

// Pseudo-terminal only: the fake hands bytes over at once, so it cannot hold a reply in
// the port while the program is held up. The program stands (a busy machine, a stopped
// process) past the reply window with the press waiting in the port: it is read as the
// poll's reply, not thrown away.
void TestBusLines::replyWaitingBehindAHeldUpWindowIsRead() {
    ServerOnLine f(BusLine::Kind::Pty, shortTimes());
    f.server.cycle.Timer3Timer();
    QCOMPARE(f.line->fromServer(11, 5000), pollFrame);
    f.line->unitsSend(reply('*', 0x90));
    QThread::msleep(f.server.bus.replyWindowMs() + 300);
    QTRY_COMPARE_WITH_TIMEOUT(f.server.queues.getfifostatus(1), 1u << 16 | 1u, 2000);
    QVERIFY(nextFrame(*f.line, 2000).startsWith("!PRINTERN"));
}

// While the refusal box is open the line is free: the next poll goes out, and the port
// signals nothing for its reply; once the box is dismissed the reply is handled at once,
// with nothing more coming on the line.
void TestBusLines::replyArrivingWhileRefusalBoxIsOpenIsHandledWhenItCloses() {
    QFETCH(BusLine::Kind, kind);
    ServerOnLine f(kind);
    f.server.cycle.Timer3Timer();
    QCOMPARE(f.line->fromServer(11, 5000), pollFrame);
    bool waitingWhileOpen = false;
    f.prompts.whileOpen = [&] {
        f.server.cycle.Timer3Timer();
        QCOMPARE(f.line->fromServer(11, 5000), pollFrame);
        f.line->unitsSend(reply('*', 0x05));
        waitingWhileOpen = f.line->waitUntilWaiting(10, 5000);
        QCOMPARE(f.server.cycle.prnstatus, quint8(0)); // not handled while the box is open
    };
    f.line->unitsSend(reply('?', 0x00));
    QTRY_COMPARE_WITH_TIMEOUT(f.prompts.errors, QStringList{"Kommunikációs hiba (ACK)!"}, 5000);
    QVERIFY(waitingWhileOpen);
    QCOMPARE(f.server.cycle.prnstatus, quint8(0x05));
    QCOMPARE(f.line->port().bytesAvailable(), 0);
}

// The units vanish while the port is open: the next poll's write is rejected. The error
// leaves the cycle tick for the general error handler, and no reply is waited for.
void TestBusLines::rejectedWriteReachesErrorHandlerWithoutReplyTimer() {
    QFETCH(BusLine::Kind, kind);
    ServerOnLine f(kind);
    QVERIFY(f.server.bus.comportopen());
    f.line->rejectWrites();
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, f.server.cycle.Timer3Timer());
    QVERIFY(!f.server.bus.Timer2.isActive());
    QVERIFY(f.prompts.errors.isEmpty());
}

// A second start while the cycle runs leaves the printer's 10 s pause as it is.
void TestBusLines::startWhileRunningKeepsThePrintPause() {
    QFETCH(BusLine::Kind, kind);
    ServerOnLine f(kind);
    CommCycle &cycle = f.server.cycle;
    f.server.startCommunication(false);
    QCOMPARE(f.line->fromServer(11, 5000), pollFrame);
    f.line->unitsSend(reply('*', 0x9A));
    QVERIFY(nextFrame(*f.line, 5000).startsWith("!PRINTERN"));
    QCOMPARE(cycle.printerPause, CommCycle::printPauseTicks);
    QTRY_VERIFY_WITH_TIMEOUT(cycle.printerPause < CommCycle::printPauseTicks - 2, 5000);
    const int left = cycle.printerPause;
    f.server.startCommunication(false);
    QVERIFY(cycle.Timer3.isActive());
    QCOMPARE(cycle.Timer3.interval(), CommCycle::tickMs);
    QVERIFY(cycle.printerPause <= left);
}

// Fake only: the pseudo-terminal takes every byte at once, so it never leaves bytes
// queued for the event loop to send and fail later.
void TestBusLines::writeRejectedLaterFromEventLoopReachesErrorHandler() {
    ServerOnLine f(BusLine::Kind::Fake);
    auto &port = static_cast<FakeSerialPort &>(f.line->port());
    QVERIFY(f.server.bus.comportopen());
    f.server.bus.Timer2.start();
    port.writeFailsAt = 0;
    port.write("!");
    QCoreApplication::sendPostedEvents(); // the queued byte goes out and is refused
    QVERIFY(f.server.bus.Timer2.isActive());
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, QCoreApplication::sendPostedEvents());
    QVERIFY(!f.server.bus.Timer2.isActive());
    QVERIFY(port.written.isEmpty());
}

// A unit babbles a byte every 30 ms after a poll was given up: the drain of its reply is
// bounded, so the polls go on at the cycle's pace, and the fault is said once.
void TestBusLines::noiseOnTheLineLetsPollsGoOn() {
    QFETCH(BusLine::Kind, kind);
    ServerOnLine f(kind, shortTimes());
    QSignalSpy notices(&f.server, &Server::noticeRaised);
    QTimer noise;
    noise.setInterval(30);
    connect(&noise, &QTimer::timeout, this, [&] { f.line->unitsSend("x"); });
    QTimer ticks;
    ticks.setInterval(CommCycle::tickMs);
    connect(&ticks, &QTimer::timeout, this, [&] { f.server.cycle.Timer3Timer(); });
    f.server.cycle.Timer3Timer();
    QCOMPARE(f.line->fromServer(11, 5000), pollFrame);
    noise.start();
    ticks.start();
    int polls = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 3000)
        polls += nextFrame(*f.line, 500) == pollFrame;
    noise.stop();
    ticks.stop();
    QVERIFY2(polls >= 3, qPrintable(QString::number(polls)));
    int babbling = 0;
    for (const QList<QVariant> &notice : notices)
        babbling += notice.first().toString().contains(QStringLiteral("folyamatosan érkeznek"));
    QCOMPARE(babbling, 1);
}

QTEST_GUILESS_MAIN(TestBusLines)
#include "tst_buslines.moc"
