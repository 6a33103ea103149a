// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/bus/bustransactions.h"
#include "server/bus/devicemessages.h"
#include "server/core/commlog.h"
#include "server/core/serversettings.h"
#include "support/scriptedprompts.h"
#include "support/server/fakeserialport.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <stdexcept>

namespace {

// Drives a BusTransactions over a fake serial port and checks three things after each step: the
// bytes written, the signals emitted and the state the line is left in. A test builds its own Bus,
// opens the port, submits a message, and then either delivers reply bytes or calls a timer handler
// directly, which saves waiting for real time. Two clocks run independently: the short reply
// window, which gives a message up and drains the line so that the next can go, and Timer2, which
// counts time-outs and reports them. Replies carry no hint of what they answer, so the kind of the
// pending message decides their effect.
const QString openErrorPrefix =
    QStringLiteral("Nem létező soros vonal vagy a PORT-ot más használja! Hibakód: ");

// The bus on a fake port, port COM1 selected, with every signal the dispatch sends
// written down in `events`.
struct Bus {
    // Connects the signals before any test step runs, so `events` holds them in the order they
    // were emitted. Signals with a data byte are written as two hex digits: 0x05 becomes "key 05".
    explicit Bus(BusTiming timing = {})
        : settings(dir.path()), commlog(settings, prompts),
          bus(settings, prompts, commlog, port, timing) {
        // Index 0 is what makes the bus open /dev/ttyS0; with -1 comportopen() fails before it
        // gets to a device name.
        settings.setComportindex(0);
        QObject::connect(&bus, &BusTransactions::promHeaderDue, [this] { events << "header"; });
        QObject::connect(&bus, &BusTransactions::promPageDue, [this] { events << "page"; });
        QObject::connect(&bus, &BusTransactions::promSendingEnds, [this] { events << "end"; });
        QObject::connect(&bus, &BusTransactions::keyReported, [this](quint8 databyte) {
            events << QStringLiteral("key %1").arg(databyte, 2, 16, QLatin1Char('0'));
        });
        QObject::connect(
            &bus, &BusTransactions::printerStatusAcknowledged, [this](quint8 databyte) {
                events << QStringLiteral("status %1").arg(databyte, 2, 16, QLatin1Char('0'));
            });
        QObject::connect(&bus, &BusTransactions::timeoutLimitReached,
                         [this] { events << "limit"; });
        QObject::connect(&bus, &BusTransactions::unitsFellSilent, [this] { events << "silent"; });
        QObject::connect(&bus, &BusTransactions::unitsAnswerAgain,
                         [this] { events << "answering"; });
        QObject::connect(&bus, &BusTransactions::lineBabbling, [this] { events << "babbling"; });
        // Only the new window length is recorded; the first argument is ignored.
        QObject::connect(&bus, &BusTransactions::replyWindowLengthened, [this](int, int windowMs) {
            events << QStringLiteral("window %1").arg(windowMs);
        });
    }

    // What every sender does: open, then submit.
    void send(MessageKind kind, const QByteArray &frame = statusRequestMessage()) {
        // A failed QVERIFY returns from send() only: the submit is skipped and the failure
        // recorded, but the calling test runs on.
        QVERIFY(bus.comportopen());
        bus.submit({kind, frame});
    }
    // The reply window passes, and then the quiet time.
    void giveUp() {
        // The order matters: the first call takes the line from AwaitingReply to Draining, the
        // second from Draining to free. Neither stops Timer2, so the time-out of an unanswered
        // message stays due.
        bus.onReplyWindowEnded();
        bus.onLineQuiet();
    }
    // The header of the frames that went out since the last call, in order.
    QByteArrayList framesSent() {
        QByteArrayList headers;
        // A frame is 9 header bytes beginning with '!', one length byte, the data and one checksum
        // byte. The bound on at + 10 ensures that the length byte at at + 9 exists before it is
        // read.
        for (qsizetype at = port.written.indexOf('!'); at >= 0 && at + 10 <= port.written.size();) {
            headers << port.written.mid(at, 9);
            // Steps over the whole frame, so a '!' inside the data is not taken for a new header.
            // With length 0 the step is 10 + 0 + 1 = 11, the size of a status request. Frames must
            // therefore lie back to back in `written`.
            at += 10 + quint8(port.written.at(at + 9)) + 1;
        }
        port.written.clear();
        return headers;
    }

    // Members are built in this order and destroyed in reverse. settings needs the path of dir,
    // and bus is handed the four objects declared before it, so moving one below its user would
    // pass on an unbuilt object. The directory is removed last.
    QTemporaryDir dir;
    ServerSettings settings;
    ScriptedPrompts prompts;
    CommLog commlog;
    FakeSerialPort port;
    BusTransactions bus;
    QStringList events;
};

using Chunks = QList<QByteArray>;

// A unit's reply: "!CENTRAL", '*' or '?', the data byte.
QByteArray reply(char kind, quint8 databyte) {
    // The data byte is appended as a char, so 0x00 is kept. A string literal ending in \x00 would
    // lose that byte when converted to QByteArray, which is why the tests build zero replies here.
    return QByteArray("!CENTRAL") + kind + char(databyte);
}

} // namespace

// Needed for the enum to travel through QTest::addColumn and QFETCH, which store values as
// QVariant.
Q_DECLARE_METATYPE(MessageKind)
Q_DECLARE_METATYPE(BusTransactions::LineState)

class TestBusTransactions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sendsFrameByteByByteWithChecksum();
    void laterSendDoesNotRestartReplyTimer();
    void refusesFrameOver255Bytes();
    void rejectedWriteEndsFrame();
    // Qt Test runs the slot with the _data suffix first to fill the table, then the slot of the
    // same name once for each row.
    void assemblesReplies_data();
    void assemblesReplies();
    void overlongNoiseEmptiesBufferAndDiscardsInput();
    void discardsBytesWhileNoReplyExpected();
    void acknowledgeActsByKind_data();
    void acknowledgeActsByKind();
    void refusalAndTimeoutActByKind_data();
    void refusalAndTimeoutActByKind();
    void sendsOneMessageAtATimeInItsTurn();
    void messageThatMayNotGoYetHoldsOnlyItsKind();
    void lateReplyOfGivenUpMessageIsActedOn_data();
    void lateReplyOfGivenUpMessageIsActedOn();
    void replyAfterNextMessageWasSentIsTheNextOnes();
    void lateUnitsGetALongerWindowUpToTheCap();
    void babblingLineHoldsNothingUpAndIsReportedOnce();
    void portClosedWhilePendingFreesTheLine();
    void streamHoldsTheLineFromItsStartToItsEnd();
    void unattendedTimeoutsMarkUnitsSilentUntilOneAnswers();
    void fourthTimeoutStopsCycleAndListener();
    void timeoutcountStaysAt255UntilReset();
    void reportsOpenErrors_data();
    void reportsOpenErrors();
    void repeatedOpenFailuresShowOneBox();
    void shutdownDiscardsInputThenOutputThenCloses();
    void randomInputNeverWedgesReceiver();
};

void TestBusTransactions::sendsFrameByteByByteWithChecksum() {
    Bus b;
    b.send(MessageKind::Poll);
    QCOMPARE(b.port.devicesOpened, QStringList{QStringLiteral("/dev/ttyS0")});
    // Nine header bytes, length 00, checksum 68. The first ten bytes add up to 0x298, and 0x68
    // brings the sum to 0x300, so the low byte of the whole frame's sum is zero.
    QCOMPARE(b.port.written.toHex(' '), QByteArray("21 50 52 49 4e 54 45 52 53 00 68"));
    // One write call for each of the 11 bytes, not one for the frame.
    QCOMPARE(b.port.writeCalls, 11);
    QVERIFY(b.bus.Timer2.isActive());
    QCOMPARE(b.bus.Timer2.interval(), 20000);
}

void TestBusTransactions::laterSendDoesNotRestartReplyTimer() {
    Bus b;
    b.send(MessageKind::Poll);
    // Lets the timer run down by about 100 ms. A restart by the second send would put it back to
    // 20000, above `before`, and the last check would catch it.
    QTest::qWait(100);
    const int before = b.bus.Timer2.remainingTime();
    // Without giving the first poll up, the second would only be queued and the test would not
    // show what a real send does to the running timer.
    b.giveUp();
    b.send(MessageKind::Poll);
    QCOMPARE(b.bus.state(), BusTransactions::LineState::AwaitingReply);
    QVERIFY(b.bus.Timer2.isActive());
    QVERIFY2(b.bus.Timer2.remainingTime() <= before, "the second send restarted the timer");
}

void TestBusTransactions::refusesFrameOver255Bytes() {
    Bus b;
    QVERIFY(b.bus.comportopen());
    // The length is checked before anything is written or queued: a frame of 256 bytes leaves no
    // output, no timer and no waiting message behind.
    QVERIFY_THROWS_EXCEPTION(std::length_error,
                             b.bus.submit({MessageKind::PrinterCommand, QByteArray(256, 'x')}));
    QVERIFY(b.port.written.isEmpty());
    QVERIFY(!b.bus.Timer2.isActive());
    QCOMPARE(b.bus.waiting(MessageKind::PrinterCommand), 0);

    // 255 bytes is the largest frame accepted. The checksum is added on top of it, hence 256 bytes
    // written.
    b.bus.submit({MessageKind::PrinterCommand, QByteArray(255, 'x')});
    QCOMPARE(b.port.written.size(), 256);
}

void TestBusTransactions::rejectedWriteEndsFrame() {
    Bus b;
    QVERIFY(b.bus.comportopen());
    // Three bytes get through and the next write fails. The exception reaches the caller, and the
    // line must be free again with no timer running, since no unit can answer a frame cut short.
    b.port.writeFailsAt = 3;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             b.bus.submit({MessageKind::Poll, statusRequestMessage()}));
    QCOMPARE(b.port.written, QByteArray("!PR"));
    QVERIFY(!b.bus.Timer2.isActive());
    QVERIFY(b.bus.lineFree());
}

void TestBusTransactions::assemblesReplies_data() {
    QTest::addColumn<Chunks>("chunks");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<bool>("answered"); // the reply timer was stopped
    QTest::addColumn<QByteArray>("rxbuffer");

    const QByteArray ack("!CENTRAL*\x9A");
    QTest::newRow("one event") << Chunks{ack} << QStringList{"key 9a"} << true << ack;
    QTest::newRow("split over several events")
        << Chunks{"!CE", "NTRA", "L*", "\x9A"} << QStringList{"key 9a"} << true << ack;
    QTest::newRow("one byte at a time")
        << Chunks{"!", "C", "E", "N", "T", "R", "A", "L", "*", "\x05"} << QStringList{"key 05"}
        << true << QByteArray("!CENTRAL*\x05");
    // The explicit length 8 is needed because the noise begins with a zero byte. The later '!'
    // throws away both the noise and the unfinished "!CEN", so only the full reply is left in the
    // buffer.
    QTest::newRow("noise before the reply")
        << Chunks{QByteArray("\x00\xFFxy!CEN", 8), "!CENTRAL*\x9A"} << QStringList{"key 9a"} << true
        << ack;
    // '!' starts a new reply wherever it stands, even in the data place. The nine bytes before it
    // are dropped, nothing is reported and Timer2 runs on.
    QTest::newRow("data byte '!' restarts the buffer")
        << Chunks{"!CENTRAL*!"} << QStringList{} << false << QByteArray("!");
    // A malformed reply is not cleared out at once; it stays in the buffer until the next '!' or
    // until the buffer overflows.
    QTest::newRow("9th byte neither '*' nor '?'")
        << Chunks{"!CENTRAL#\x05"} << QStringList{} << false << QByteArray("!CENTRAL#\x05");
    QTest::newRow("not from CENTRAL")
        << Chunks{"!CENTRAX*\x05"} << QStringList{} << false << QByteArray("!CENTRAX*\x05");
    // Once the reply is complete the message is no longer pending, so the "x" in the same chunk
    // and the whole second reply are discarded and the buffer keeps the first reply.
    QTest::newRow("a second reply answers nothing")
        << Chunks{ack + "x", "!CENTRAL*\x02"} << QStringList{"key 9a"} << true << ack;
    // 128 bytes is exactly the limit; one more empties the buffer, as the test with 129 bytes
    // shows.
    QTest::newRow("128 bytes without '!' are kept")
        << Chunks{QByteArray(128, 'a')} << QStringList{} << false << QByteArray(128, 'a');
}

void TestBusTransactions::assemblesReplies() {
    QFETCH(Chunks, chunks);
    QFETCH(QStringList, events);
    QFETCH(bool, answered);
    QFETCH(QByteArray, rxbuffer);
    Bus b;
    b.send(MessageKind::Poll);
    for (const QByteArray &chunk : chunks)
        b.port.deliver(chunk);
    QCOMPARE(b.events, events);
    QCOMPARE(b.bus.Timer2.isActive(), !answered);
    QCOMPARE(b.bus.received(), rxbuffer);
    QVERIFY(b.prompts.errors.isEmpty());
}

void TestBusTransactions::overlongNoiseEmptiesBufferAndDiscardsInput() {
    Bus b;
    b.send(MessageKind::Poll);
    // The 129th byte overflows the buffer. The rest of the input is discarded with it, so the
    // valid reply behind the noise in the same chunk is lost too.
    b.port.deliver(QByteArray(129, 'a') + "!CENTRAL*\x05");
    QVERIFY(b.bus.received().isEmpty());
    QVERIFY(b.port.calls.contains("discardInput"));
    QVERIFY(b.port.pending.isEmpty());
    QVERIFY(b.events.isEmpty());
}

void TestBusTransactions::discardsBytesWhileNoReplyExpected() {
    Bus b;
    QVERIFY(b.bus.comportopen());
    // The port is open but nothing was sent. The bytes must still be read out of the port, yet
    // neither reach the buffer nor raise a signal.
    b.port.deliver("!CENTRAL*\x05");
    QVERIFY(b.port.pending.isEmpty());
    QVERIFY(b.bus.received().isEmpty());
    QVERIFY(b.port.isOpen());
    QVERIFY(b.events.isEmpty());
}

void TestBusTransactions::acknowledgeActsByKind_data() {
    QTest::addColumn<MessageKind>("kind");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<bool>("portOpen");
    QTest::addColumn<BusTransactions::LineState>("state");
    using State = BusTransactions::LineState;
    // The only acknowledgement here that does not leave the line Idle: the stream owns it from now
    // on, and the header is asked for next.
    QTest::newRow("download start")
        << MessageKind::DownloadStart << QStringList{"header"} << true << State::Streaming;
    // Display calls and printer commands close the port when acknowledged, while a poll leaves it
    // open. The call reports nothing, so its data byte is dropped.
    QTest::newRow("display call done")
        << MessageKind::DisplayCall << QStringList{} << false << State::Idle;
    QTest::newRow("printer status shown")
        << MessageKind::PrinterCommand << QStringList{"status 9a"} << false << State::Idle;
    QTest::newRow("poll reply") << MessageKind::Poll << QStringList{"key 9a"} << true
                                << State::Idle;
}

void TestBusTransactions::acknowledgeActsByKind() {
    QFETCH(MessageKind, kind);
    QFETCH(QStringList, events);
    QFETCH(bool, portOpen);
    QFETCH(BusTransactions::LineState, state);
    Bus b;
    b.send(kind);
    // The same ten bytes are used for all kinds, so any difference in the outcome comes from the
    // pending message alone.
    b.port.deliver("!CENTRAL*\x9A");
    QCOMPARE(b.events, events);
    QCOMPARE(b.port.isOpen(), portOpen);
    QCOMPARE(b.bus.state(), state);
    QVERIFY(!b.bus.Timer2.isActive());
}

void TestBusTransactions::refusalAndTimeoutActByKind_data() {
    QTest::addColumn<bool>("timeout");
    QTest::addColumn<MessageKind>("kind");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<bool>("portOpen");
    // Both faults share one table because they leave the same signals and port state: only a
    // display call closes the port, and only a download start emits the end of sending.
    for (const bool timeout : {false, true}) {
        const char *fault = timeout ? "time-out" : "refusal";
        // Puts the `timeout` column into the row and returns its address, so each line below adds
        // just the remaining three columns. The row belongs to Qt Test and outlives the lambda.
        const auto row = [&](const char *name) {
            return &(QTest::addRow("%s of %s", fault, name) << timeout);
        };
        *row("display call") << MessageKind::DisplayCall << QStringList{} << false;
        *row("poll") << MessageKind::Poll << QStringList{} << true;
        *row("printer command") << MessageKind::PrinterCommand << QStringList{} << true;
        *row("download start") << MessageKind::DownloadStart << QStringList{"end"} << true;
    }
}

void TestBusTransactions::refusalAndTimeoutActByKind() {
    QFETCH(bool, timeout);
    QFETCH(MessageKind, kind);
    QFETCH(QStringList, events);
    QFETCH(bool, portOpen);
    Bus b;
    b.send(kind);
    // The hook runs while the error box is up. For a time-out it proves that the log line comes
    // after the box is dismissed; a refusal leaves no log line at all.
    b.prompts.whileOpen = [&] {
        QVERIFY(b.commlog.lines().isEmpty()); // logged only once dismissed
    };
    if (timeout)
        b.bus.Timer2Timer();
    else
        b.port.deliver(reply('?', 0x00));
    QCOMPARE(b.prompts.errors, QStringList{timeout ? QStringLiteral("Időtúllépés (ACK)!")
                                                   : QStringLiteral("Kommunikációs hiba (ACK)!")});
    QCOMPARE(b.commlog.lines(), timeout ? QList<QByteArray>{"RS485-timeout"} : QList<QByteArray>{});
    QCOMPARE(b.events, events);
    QCOMPARE(b.port.isOpen(), portOpen);
    QVERIFY(!b.bus.Timer2.isActive());
}

// A poll is on the line while a poll, two prints and a call are submitted: the call goes
// first, then the prints in their order, then one poll.
void TestBusTransactions::sendsOneMessageAtATimeInItsTurn() {
    Bus b;
    b.send(MessageKind::Poll);
    b.send(MessageKind::Poll);
    b.bus.submit({MessageKind::PrinterCommand, frameOf("!PRINTERA", "1")});
    b.bus.submit({MessageKind::DisplayCall, displayCallMessage(7, 0, 0)});
    b.bus.submit({MessageKind::PrinterCommand, frameOf("!PRINTERB", "2")});
    QCOMPARE(b.framesSent(), QByteArrayList{"!PRINTERS"});
    QCOMPARE(b.bus.waiting(MessageKind::Poll), 1);
    QByteArrayList order;
    // Each answer releases the next waiting message: four answers bring out four frames, and the
    // fourth of these, the poll, is still unanswered at the end.
    for (int answer = 0; answer < 4; ++answer) {
        QVERIFY(b.bus.comportopen());
        b.port.deliver(reply('*', 0x00));
        order += b.framesSent();
    }
    QCOMPARE(order, (QByteArrayList{"!DISPLAYN", "!PRINTERA", "!PRINTERB", "!PRINTERS"}));
    QCOMPARE(b.bus.state(), BusTransactions::LineState::AwaitingReply);
}

void TestBusTransactions::messageThatMayNotGoYetHoldsOnlyItsKind() {
    Bus b;
    bool written = false;
    int goneOut = 0;
    QVERIFY(b.bus.comportopen());
    // The third member is asked whether the message may go yet; the fourth is called when it goes
    // out, which must happen exactly once and not while the message is held.
    b.bus.submit({MessageKind::PrinterCommand, frameOf("!PRINTERA", "1"), [&] { return written; },
                  [&] {
                      ++goneOut;
                  }});
    // This print has no condition of its own but still waits behind the first, because messages of
    // one kind keep their order. The poll is of another kind and passes both.
    b.bus.submit({MessageKind::PrinterCommand, frameOf("!PRINTERB", "2")});
    b.bus.submit({MessageKind::Poll, statusRequestMessage()});
    QCOMPARE(b.framesSent(), QByteArrayList{"!PRINTERS"});
    b.port.deliver(reply('*', 0x00));
    QVERIFY(b.bus.lineFree());
    QVERIFY(b.framesSent().isEmpty());
    QCOMPARE(goneOut, 0);
    written = true;
    // Nothing tells the bus that `written` has changed, so the queue must be tried again by hand.
    // The second print stays behind, as the first now awaits its reply.
    b.bus.sendWaiting();
    QCOMPARE(b.framesSent(), QByteArrayList{"!PRINTERA"});
    QCOMPARE(goneOut, 1);
}

void TestBusTransactions::lateReplyOfGivenUpMessageIsActedOn_data() {
    QTest::addColumn<bool>("whileDraining");
    QTest::addColumn<Chunks>("chunks");
    QTest::newRow("while draining, one chunk") << true << Chunks{"!CENTRAL*\x9A"};
    // The empty first chunk is a marker, not input: it tells the test to deliver "!CENT" before
    // the window ends. The row shows that giving a message up keeps a half-received reply.
    QTest::newRow("begun in the window, ended while draining")
        << true << Chunks{QByteArray(), "!CENT", "RAL*\x9A"};
    QTest::newRow("after the drain, garbage first") << false << Chunks{"\x11\x22", "!CENTRAL*\x9A"};
}

void TestBusTransactions::lateReplyOfGivenUpMessageIsActedOn() {
    QFETCH(bool, whileDraining);
    QFETCH(Chunks, chunks);
    Bus b;
    b.send(MessageKind::Poll);
    if (chunks.first().isEmpty()) {
        chunks.removeFirst();
        b.port.deliver(chunks.takeFirst());
    }
    b.bus.onReplyWindowEnded();
    QCOMPARE(b.bus.state(), BusTransactions::LineState::Draining);
    // Skipping this leaves the line Draining. After it the line is free, and the late reply must
    // be accepted all the same as long as no other message has gone out.
    if (!whileDraining)
        b.bus.onLineQuiet();
    for (const QByteArray &chunk : chunks)
        b.port.deliver(chunk);
    QCOMPARE(b.events, QStringList{"key 9a"});
    QVERIFY(b.bus.lineFree());
    QVERIFY(!b.bus.Timer2.isActive());
    // Only one reply belongs to it.
    b.port.deliver("!CENTRAL*\x9A");
    QCOMPARE(b.events, QStringList{"key 9a"});
}

// What comes once the next message went out is read as that one's reply.
void TestBusTransactions::replyAfterNextMessageWasSentIsTheNextOnes() {
    Bus b;
    b.send(MessageKind::Poll);
    b.giveUp();
    b.send(MessageKind::DisplayCall, displayCallMessage(7, 0, 0));
    b.port.deliver("!CENTRAL*\x9A");
    // The 9a would be a key if it were read as the poll's reply, so an empty list shows that it
    // was not.
    QVERIFY(b.events.isEmpty());
    QVERIFY(!b.port.isOpen()); // the call's acknowledgement closes the port
}

void TestBusTransactions::lateUnitsGetALongerWindowUpToTheCap() {
    BusTiming timing;
    timing.replyWindowMs = 20;
    timing.replyWindowCapMs = 250;
    Bus b(timing);
    b.send(MessageKind::Poll);
    QTRY_COMPARE(b.bus.state(), BusTransactions::LineState::Draining);
    QTest::qWait(20); // the line is quiet for less than 50 ms
    b.port.deliver(reply('*', 0x00));
    // The late reply lengthens the window from 20 to 100 ms before its key is reported, so the
    // window event comes first.
    QCOMPARE(b.events, (QStringList{"window 100", "key 00"}));
    QCOMPARE(b.bus.replyWindowMs(), 100);
    // A reply within the lengthened window changes nothing.
    b.send(MessageKind::Poll);
    QTest::qWait(60);
    b.port.deliver(reply('*', 0x00));
    // 60 ms lies within the new 100 ms window, so only "key 00" is added to the two earlier
    // events.
    QCOMPARE(b.events.size(), 3);
    // Later still: the window grows to the cap and no further.
    b.send(MessageKind::Poll);
    // 230 ms is past the 100 ms window, so the reply is late again; this time the growth stops at
    // the 250 ms cap.
    QTest::qWait(230);
    b.port.deliver(reply('*', 0x00));
    QCOMPARE(b.events.mid(3), (QStringList{"window 250", "key 00"}));
    QCOMPARE(b.bus.replyWindowMs(), 250);
}

void TestBusTransactions::babblingLineHoldsNothingUpAndIsReportedOnce() {
    Bus b;
    for (int round = 0; round < 3; ++round) {
        b.send(MessageKind::Poll);
        b.bus.onReplyWindowEnded();
        b.port.deliver("\x55\xAA\x55");
        // Ends the drain although the line never fell quiet. Without this limit, steady noise
        // would keep every later message waiting.
        b.bus.onDrainLimit();
        QVERIFY(b.bus.lineFree());
    }
    QCOMPARE(b.events, QStringList{"babbling"});
    // A valid reply ends the fault: babbling again is reported again.
    b.send(MessageKind::Poll);
    b.port.deliver(reply('*', 0x00));
    b.send(MessageKind::Poll);
    // No noise is delivered this time: reaching the drain limit is what counts as babbling,
    // whatever bytes arrived.
    b.bus.onReplyWindowEnded();
    b.bus.onDrainLimit();
    QCOMPARE(b.events, (QStringList{"babbling", "key 00", "babbling"}));
}

void TestBusTransactions::portClosedWhilePendingFreesTheLine() {
    Bus b;
    b.send(MessageKind::Poll);
    b.bus.submit({MessageKind::DisplayCall, displayCallMessage(7, 0, 0)});
    // Closing the port drops the pending poll but keeps the queue. The call is not sent by the
    // close itself; it waits for sendWaiting(), which opens the port again.
    b.bus.closePort();
    QVERIFY(b.bus.lineFree());
    QCOMPARE(b.bus.waiting(MessageKind::DisplayCall), 1);
    b.framesSent();
    b.bus.sendWaiting();
    QVERIFY(b.port.isOpen());
    QCOMPARE(b.framesSent(), QByteArrayList{"!DISPLAYN"});
}

void TestBusTransactions::streamHoldsTheLineFromItsStartToItsEnd() {
    Bus b;
    b.send(MessageKind::Poll);
    // The poll still holds the line, so the download start waits. The first reply below answers
    // the poll and lets it go, the second starts the stream.
    b.send(MessageKind::DownloadStart, displayDownloadStartMessage());
    b.port.deliver(reply('*', 0x00));
    QCOMPARE(b.framesSent(), (QByteArrayList{"!PRINTERS", "!DISPLAYP"}));
    b.port.deliver(reply('*', 0x00));
    QCOMPARE(b.bus.state(), BusTransactions::LineState::Streaming);
    b.send(MessageKind::Poll);
    b.bus.sendBlock("block");
    // The block goes out as it is, without an added checksum, and the poll submitted just before
    // has written nothing. Like a message, a block starts Timer2, and its acknowledgement asks for
    // the next page.
    QCOMPARE(b.port.written, QByteArray("block"));
    QVERIFY(b.bus.Timer2.isActive());
    b.port.deliver(reply('*', 0x00));
    QCOMPARE(b.events, (QStringList{"key 00", "header", "page"}));
    QCOMPARE(b.bus.waiting(MessageKind::Poll), 1);
    b.port.written.clear();
    b.bus.endStream();
    // The close comes from the end of the stream. The waiting poll then goes out by itself, with
    // no further call from the test.
    QCOMPARE(b.port.calls.count("close"), 1);
    QCOMPARE(b.framesSent(), QByteArrayList{"!PRINTERS"});
}

void TestBusTransactions::unattendedTimeoutsMarkUnitsSilentUntilOneAnswers() {
    Bus b;
    b.bus.setUnattended(true);
    for (int round = 0; round < 6; ++round) {
        b.send(MessageKind::Poll);
        // Called directly instead of waiting 20 seconds. Unattended, six time-outs in a row show
        // no box and emit "silent" once, with no "limit".
        b.bus.Timer2Timer();
        b.giveUp();
    }
    QVERIFY(b.prompts.errors.isEmpty());
    QCOMPARE(b.events, QStringList{"silent"});
    QVERIFY(b.bus.unitsSilent());
    // While silent, only polls go; a call waits.
    b.bus.submit({MessageKind::DisplayCall, displayCallMessage(7, 0, 0)});
    b.send(MessageKind::Poll);
    b.framesSent();
    // Frees the line. A waiting call would normally go now, and the empty list below shows that
    // the silence holds it back.
    b.giveUp();
    QVERIFY(b.framesSent().isEmpty());
    b.send(MessageKind::Poll);
    b.port.deliver(reply('*', 0x00));
    QCOMPARE(b.events, (QStringList{"silent", "answering", "key 00"}));
    QCOMPARE(b.framesSent(), (QByteArrayList{"!PRINTERS", "!DISPLAYN"}));
}

void TestBusTransactions::fourthTimeoutStopsCycleAndListener() {
    Bus b;
    for (int round = 1; round <= 4; ++round) {
        b.send(MessageKind::Poll);
        b.bus.Timer2Timer();
        b.giveUp();
        QCOMPARE(b.bus.timeouts(), quint8(round));
        // The limit signal starts with the fourth time-out and is sent again for each one after
        // it, so the fifth brings the count to 2.
        QCOMPARE(b.events.count("limit"), round == 4 ? 1 : 0);
    }
    QCOMPARE(b.prompts.errors.size(), 4);
    QCOMPARE(b.commlog.lines().size(), 4);
    b.send(MessageKind::Poll);
    b.bus.Timer2Timer();
    QCOMPARE(b.events.count("limit"), 2);
}

void TestBusTransactions::timeoutcountStaysAt255UntilReset() {
    Bus b;
    // The counter goes up even with no message pending. Time-outs 4 to 300 each emit the limit,
    // which makes 297. A counter that wrapped from 255 to 0 would skip four of them and give 293.
    for (int round = 0; round < 300; ++round)
        b.bus.Timer2Timer();
    QCOMPARE(b.bus.timeouts(), quint8(255));
    QCOMPARE(b.events.count("limit"), 297);
    b.bus.resetTimeoutcount();
    QCOMPARE(b.bus.timeouts(), quint8(0));
    // After the reset this is time-out number 1, below the limit, so the signal count stays at
    // 297.
    b.bus.Timer2Timer();
    QCOMPARE(b.events.count("limit"), 297);
}

void TestBusTransactions::reportsOpenErrors_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("2") << 2 << openErrorPrefix + "2-File not found.";
    QTest::newRow("3") << 3 << openErrorPrefix + "3-Invalid file name.";
    QTest::newRow("4") << 4 << openErrorPrefix + "4-Too many open files.";
    QTest::newRow("5") << 5 << openErrorPrefix + "5-Access denied.";
    QTest::newRow("100") << 100 << openErrorPrefix + "100-EOF.";
    QTest::newRow("101") << 101 << openErrorPrefix + "101-Disk full.";
    QTest::newRow("106") << 106 << openErrorPrefix + "106-Invalid input.";
    // Codes without a text of their own, here -1 and 1001, show the bare prefix without even the
    // number.
    QTest::newRow("not a serial device") << -1 << openErrorPrefix;
    QTest::newRow("other code") << 1001 << openErrorPrefix;
}

void TestBusTransactions::reportsOpenErrors() {
    QFETCH(int, code);
    QFETCH(QString, text);
    Bus b;
    b.port.openFailure = code;
    QVERIFY(!b.bus.comportopen());
    QCOMPARE(b.prompts.errors, QStringList{text});
    QVERIFY(b.port.written.isEmpty());
}

void TestBusTransactions::repeatedOpenFailuresShowOneBox() {
    Bus b;
    b.port.openFailure = 5;
    int attemptsWhileOpen = 0;
    // Tries to open the port again from within the open error box, as a timer could. Each try
    // reaches the device and fails, but adds no second box: 1 + 3 = 4 attempts, one error.
    b.prompts.whileOpen = [&] {
        for (int tick = 0; tick < 3; ++tick) {
            QVERIFY(!b.bus.comportopen());
            ++attemptsWhileOpen;
        }
    };
    QVERIFY(!b.bus.comportopen());
    QCOMPARE(attemptsWhileOpen, 3);
    QCOMPARE(b.port.devicesOpened.size(), 4); // every tick tried, quietly
    QCOMPARE(b.prompts.errors.size(), 1);
    QVERIFY(!b.bus.openErrorShowing());

    // The suppression ends when the box is dismissed, so the next failure shows a new one. The
    // hook is removed so that it makes no further attempts.
    b.prompts.whileOpen = nullptr;
    QVERIFY(!b.bus.comportopen());
    QCOMPARE(b.prompts.errors.size(), 2);

    b.settings.setComportindex(-1);
    QVERIFY(!b.bus.comportopen());
    QCOMPARE(b.prompts.errors.last(), QStringLiteral("Nincs kiválasztva soros-PORT!"));
}

void TestBusTransactions::shutdownDiscardsInputThenOutputThenCloses() {
    Bus b;
    b.send(MessageKind::Poll);
    b.bus.submit({MessageKind::DisplayCall, displayCallMessage(7, 0, 0)});
    // Forgets the calls made by opening and sending, so the exact comparison covers shutdown()
    // alone.
    b.port.calls.clear();
    b.bus.shutdown();
    // Unlike closePort(), shutdown() also empties the queue.
    QCOMPARE(b.bus.waiting(MessageKind::DisplayCall), 0);
    QCOMPARE(b.port.calls, (QStringList{"discardInput", "discardOutput", "close"}));
    QVERIFY(!b.port.isOpen());
    QVERIFY(!b.bus.Timer2.isActive());
}

// Random bytes in random splits, rich in '!' and reply fragments, in every line state:
// the receiver must neither crash nor let rxbuffer grow past 128 bytes, and must still
// recognise a good reply afterwards.
void TestBusTransactions::randomInputNeverWedgesReceiver() {
    Bus b;
    // A fixed seed gives the same sequence on each run, so a failure can be repeated.
    QRandomGenerator random(20100920);
    const QByteArrayList pieces{"!", "!CENTRAL", "*", "?", "!CENTRAL*", "!CENTRAL?"};
    QElapsedTimer clock;
    clock.start();
    // Stops at 3000 streams or after 5 seconds, whichever comes first, so a slow machine does
    // fewer rounds.
    for (int stream = 0; stream < 3000 && clock.elapsed() < 5000; ++stream) {
        static constexpr MessageKind kinds[] = {MessageKind::Poll, MessageKind::DisplayCall,
                                                MessageKind::PrinterCommand,
                                                MessageKind::DownloadStart};
        // One step is picked without regard to the current state, so the handlers are also called
        // when they do not apply, such as endStream() with no stream running.
        switch (random.bounded(4)) {
        case 0:
            b.send(kinds[random.bounded(4)]);
            break;
        case 1:
            b.bus.onReplyWindowEnded();
            break;
        case 2:
            b.bus.onDrainLimit();
            break;
        default:
            b.bus.endStream();
            break;
        }
        QByteArray bytes;
        const int length = random.bounded(400);
        while (bytes.size() < length) {
            if (random.bounded(8) == 0)
                bytes += pieces.at(random.bounded(int(pieces.size())));
            else
                bytes += char(random.bounded(256));
        }
        for (qsizetype at = 0; at < bytes.size();) {
            // Chunks are 1 to 140 bytes long, never more than what is left. The upper end lies
            // above the 128-byte limit, so a single delivery can overflow the buffer.
            const qsizetype size = 1 + random.bounded(int(qMin<qsizetype>(bytes.size() - at, 140)));
            b.port.deliver(bytes.mid(at, size));
            at += size;
            QVERIFY(b.bus.received().size() <= BusTransactions::rxbufferLimit);
        }
    }
    // Clears the queue and any pending message; otherwise the poll below might wait its turn and
    // the reply would be read as another message's.
    b.bus.shutdown();
    b.events.clear();
    b.send(MessageKind::Poll);
    b.port.deliver("!CENTRAL*\x42");
    QCOMPARE(b.events, QStringList{"key 42"});
}

// Runs under QCoreApplication: the timers get an event loop, and no display is needed.
QTEST_GUILESS_MAIN(TestBusTransactions)
#include "tst_bustransactions.moc"
