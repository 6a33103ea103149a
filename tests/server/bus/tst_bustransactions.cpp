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

// A code with a known text gets number and text after this prefix; for other codes the prefix is
// the whole message.
const QString openErrorPrefix =
    QStringLiteral("Nem létező soros vonal vagy a PORT-ot más használja! Hibakód: ");

// The bus on a fake port, port COM1 selected, with every signal the dispatch sends
// written down in `events`.
struct Bus {
    Bus()
        : settings(dir.path()), commlog(settings, prompts), bus(settings, prompts, commlog, port) {
        // Index 0 opens /dev/ttyS0. With no port selected (index -1) comportopen() fails, and no
        // case could send.
        settings.setComportindex(0);
        QObject::connect(&bus, &BusTransactions::promHeaderDue, [this] { events << "header"; });
        QObject::connect(&bus, &BusTransactions::promPageDue, [this] { events << "page"; });
        QObject::connect(&bus, &BusTransactions::promSendingEnds, [this] { events << "end"; });
        QObject::connect(&bus, &BusTransactions::keyReported, [this](quint8 databyte) {
            // Two hex digits, padded with zero, in lower case: 0x9A is written as "key 9a" and
            // 0x05 as "key 05".
            events << QStringLiteral("key %1").arg(databyte, 2, 16, QLatin1Char('0'));
        });
        QObject::connect(
            &bus, &BusTransactions::printerStatusAcknowledged, [this](quint8 databyte) {
                events << QStringLiteral("status %1").arg(databyte, 2, 16, QLatin1Char('0'));
            });
        QObject::connect(&bus, &BusTransactions::timeoutLimitReached,
                         [this] { events << "limit"; });
    }

    // What every sender does: open, set the kind, wait for a reply, send.
    void send(quint8 type, const QByteArray &frame = statusRequestMessage()) {
        // A failed QVERIFY returns from send() only. The calling case runs on, though it is
        // already marked as failed.
        QVERIFY(bus.comportopen());
        // msgtype decides what a later reply leads to, and with waitreply at 0 incoming bytes are
        // thrown away, so both are set before the frame goes out.
        bus.msgtype = type;
        bus.waitreply = 1;
        bus.sendstring(frame);
    }

    // Members are built in the order they are declared. The constructor hands dir, settings,
    // prompts, commlog and port to members further down, so moving one of them below its user
    // would pass on an object that isn't built yet.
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
    // The data byte is appended as a char, so 0x00 counts as a byte too: a reply is always 8 + 1 +
    // 1 = 10 bytes.
    return QByteArray("!CENTRAL") + kind + char(databyte);
}

} // namespace

// Every case builds its own Bus, so neither the timeout count nor a half-received reply passes
// from one case to the next.
class TestBusTransactions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sendsFrameByteByByteWithChecksum();
    void laterSendDoesNotRestartReplyTimer();
    void refusesFrameOver255Bytes();
    void rejectedWriteEndsFrame();
    void assemblesReplies_data();
    void assemblesReplies();
    void overlongNoiseEmptiesBufferAndDiscardsInput();
    void discardsBytesWhileNoReplyExpected();
    void acknowledgeActsByMsgtype_data();
    void acknowledgeActsByMsgtype();
    void refusalAndTimeoutActByMsgtypeAtDismissal_data();
    void refusalAndTimeoutActByMsgtypeAtDismissal();
    void lateAcknowledgeGoesToNewestMessage();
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
    b.send(5);
    QCOMPARE(b.port.devicesOpened, QStringList{QStringLiteral("/dev/ttyS0")});
    // Nine bytes of "!PRINTERS", a zero byte, then the checksum. The first ten add up to 0x298,
    // and 0x68 brings the sum to 0x300, whose low byte is zero.
    QCOMPARE(b.port.written.toHex(' '), QByteArray("21 50 52 49 4e 54 45 52 53 00 68"));
    // Eleven calls for eleven bytes: each byte is written by itself.
    QCOMPARE(b.port.writeCalls, 11);
    QVERIFY(b.bus.Timer2.isActive());
    QCOMPARE(b.bus.Timer2.interval(), 20000);
}

void TestBusTransactions::laterSendDoesNotRestartReplyTimer() {
    Bus b;
    b.send(5);
    // The wait brings the remaining time down to about 19900 ms. A restart by the second send
    // would lift it back to 20000, above `before`.
    QTest::qWait(100);
    const int before = b.bus.Timer2.remainingTime();
    b.send(5);
    QVERIFY(b.bus.Timer2.isActive());
    QVERIFY2(b.bus.Timer2.remainingTime() <= before, "the second send restarted the timer");
}

void TestBusTransactions::refusesFrameOver255Bytes() {
    Bus b;
    QVERIFY(b.bus.comportopen());
    // The length is checked before the first byte goes out, so a refused frame leaves nothing on
    // the line and no reply timer running.
    QVERIFY_THROWS_EXCEPTION(std::length_error, b.bus.sendstring(QByteArray(256, 'x')));
    QVERIFY(b.port.written.isEmpty());
    QVERIFY(!b.bus.Timer2.isActive());

    // 255 bytes is the longest frame accepted; the checksum makes it 256 on the line.
    b.bus.sendstring(QByteArray(255, 'x'));
    QCOMPARE(b.port.written.size(), 256);
}

void TestBusTransactions::rejectedWriteEndsFrame() {
    Bus b;
    QVERIFY(b.bus.comportopen());
    // The fake port takes three bytes and refuses the fourth. The exception ends the frame there,
    // and no reply is awaited for the part already sent.
    b.port.writeFailsAt = 3;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, b.bus.sendstring(statusRequestMessage()));
    QCOMPARE(b.port.written, QByteArray("!PR"));
    QVERIFY(!b.bus.Timer2.isActive());
}

void TestBusTransactions::assemblesReplies_data() {
    QTest::addColumn<Chunks>("chunks");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<bool>("answered"); // the reply timer was stopped
    QTest::addColumn<QByteArray>("rxbuffer");

    // The buffer keeps a reply after it has been dispatched, which is why the rows expect the
    // whole reply in rxbuffer and not an empty buffer.
    const QByteArray ack("!CENTRAL*\x9A");
    QTest::newRow("one event") << Chunks{ack} << QStringList{"key 9a"} << true << ack;
    QTest::newRow("split over several events")
        << Chunks{"!CE", "NTRA", "L*", "\x9A"} << QStringList{"key 9a"} << true << ack;
    QTest::newRow("one byte at a time")
        << Chunks{"!", "C", "E", "N", "T", "R", "A", "L", "*", "\x05"} << QStringList{"key 05"}
        << true << QByteArray("!CENTRAL*\x05");
    // The explicit length of 8 is needed because the noise begins with a zero byte, where a plain
    // C string would end. The unfinished "!CEN" is dropped when the next '!' arrives.
    QTest::newRow("noise before the reply")
        << Chunks{QByteArray("\x00\xFFxy!CEN", 8), "!CENTRAL*\x9A"} << QStringList{"key 9a"} << true
        << ack;
    // A '!' starts a new reply wherever it stands, even as the tenth byte, so nothing is
    // dispatched and the timer runs on.
    QTest::newRow("data byte '!' restarts the buffer")
        << Chunks{"!CENTRAL*!"} << QStringList{} << false << QByteArray("!");
    QTest::newRow("9th byte neither '*' nor '?'")
        << Chunks{"!CENTRAL#\x05"} << QStringList{} << false << QByteArray("!CENTRAL#\x05");
    QTest::newRow("not from CENTRAL")
        << Chunks{"!CENTRAX*\x05"} << QStringList{} << false << QByteArray("!CENTRAX*\x05");
    // The "x" and the "CENTRAL*\x01" without its '!' are only appended to the finished reply, so
    // key 01 is never reported. The next '!' empties the buffer and key 02 gets through.
    QTest::newRow("11th byte hides a following reply until the next '!'")
        << Chunks{ack + "x", "CENTRAL*\x01", "!CENTRAL*\x02"} << QStringList{"key 9a", "key 02"}
        << true << QByteArray("!CENTRAL*\x02");
    // Exactly the limit: 128 bytes stay, while one more empties the buffer.
    QTest::newRow("128 bytes without '!' are kept")
        << Chunks{QByteArray(128, 'a')} << QStringList{} << false << QByteArray(128, 'a');
}

void TestBusTransactions::assemblesReplies() {
    QFETCH(Chunks, chunks);
    QFETCH(QStringList, events);
    QFETCH(bool, answered);
    QFETCH(QByteArray, rxbuffer);
    Bus b;
    b.send(5);
    for (const QByteArray &chunk : chunks)
        b.port.deliver(chunk);
    QCOMPARE(b.events, events);
    QCOMPARE(b.bus.Timer2.isActive(), !answered);
    QCOMPARE(b.bus.received(), rxbuffer);
    QVERIFY(b.prompts.errors.isEmpty());
}

void TestBusTransactions::overlongNoiseEmptiesBufferAndDiscardsInput() {
    Bus b;
    b.send(5);
    // The 129th byte goes over the limit. The good reply behind it is in the same delivery and is
    // thrown away with the rest of the input, so no event follows.
    b.port.deliver(QByteArray(129, 'a') + "!CENTRAL*\x05");
    QVERIFY(b.bus.received().isEmpty());
    QVERIFY(b.port.calls.contains("discardInput"));
    QVERIFY(b.port.pending.isEmpty());
    QVERIFY(b.events.isEmpty());
}

void TestBusTransactions::discardsBytesWhileNoReplyExpected() {
    Bus b;
    // An acknowledge of message type 3 closes the port. The port still being open below therefore
    // shows that the bytes were not taken as a reply.
    b.send(3);
    b.bus.waitreply = 0;
    b.port.deliver("!CENTRAL*\x05");
    QVERIFY(b.port.pending.isEmpty());
    QVERIFY(b.bus.received().isEmpty());
    QVERIFY(b.port.isOpen());
    QVERIFY(b.events.isEmpty());
}

// Types 3 and 4 end with their acknowledge: the port closes and waitreply drops to 0. The other
// types leave both as they were, but the reply timer stops for every type.
void TestBusTransactions::acknowledgeActsByMsgtype_data() {
    QTest::addColumn<int>("msgtype");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<bool>("portOpen");
    QTest::addColumn<int>("waitreply");
    QTest::newRow("0: nothing") << 0 << QStringList{} << true << 1;
    QTest::newRow("1: download header") << 1 << QStringList{"header"} << true << 1;
    QTest::newRow("2: download page") << 2 << QStringList{"page"} << true << 1;
    QTest::newRow("3: display call done") << 3 << QStringList{} << false << 0;
    QTest::newRow("4: printer status shown") << 4 << QStringList{"status 9a"} << false << 0;
    QTest::newRow("5: poll reply") << 5 << QStringList{"key 9a"} << true << 1;
}

void TestBusTransactions::acknowledgeActsByMsgtype() {
    QFETCH(int, msgtype);
    QFETCH(QStringList, events);
    QFETCH(bool, portOpen);
    QFETCH(int, waitreply);
    Bus b;
    b.send(quint8(msgtype));
    b.port.deliver("!CENTRAL*\x9A");
    QCOMPARE(b.events, events);
    QCOMPARE(b.port.isOpen(), portOpen);
    QCOMPARE(int(b.bus.waitreply), waitreply);
    QVERIFY(!b.bus.Timer2.isActive());
}

// The box holds up the handling, and msgtype may change meanwhile. What counts is its value at
// dismissal: 3 closes the port, 1 and 2 end the download, and the others change nothing. Sent as 3
// and dismissed as 5, the port stays open; the other way round it closes.
void TestBusTransactions::refusalAndTimeoutActByMsgtypeAtDismissal_data() {
    QTest::addColumn<bool>("timeout");
    QTest::addColumn<int>("sent");
    QTest::addColumn<int>("atDismissal");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<bool>("portOpen");
    QTest::addColumn<int>("waitreply");
    for (const bool timeout : {false, true}) {
        const char *fault = timeout ? "time-out" : "refusal";
        // Fills the first column and returns the address of the row, since QTestData can't be
        // copied; the caller streams in the other columns.
        const auto row = [&](const char *name) {
            return &(QTest::addRow("%s of %s", fault, name) << timeout);
        };
        *row("display call") << 3 << 3 << QStringList{} << false << 0;
        *row("display call, poll sent meanwhile") << 3 << 5 << QStringList{} << true << 1;
        *row("poll, display call sent meanwhile") << 5 << 3 << QStringList{} << false << 0;
        *row("poll") << 5 << 5 << QStringList{} << true << 1;
        *row("printer command") << 4 << 4 << QStringList{} << true << 1;
        *row("download start") << 1 << 1 << QStringList{"end"} << true << 1;
        *row("download block") << 2 << 2 << QStringList{"end"} << true << 1;
        *row("nothing sent yet") << 0 << 0 << QStringList{} << true << 1;
    }
}

void TestBusTransactions::refusalAndTimeoutActByMsgtypeAtDismissal() {
    QFETCH(bool, timeout);
    QFETCH(int, sent);
    QFETCH(int, atDismissal);
    QFETCH(QStringList, events);
    QFETCH(bool, portOpen);
    QFETCH(int, waitreply);
    Bus b;
    b.send(quint8(sent));
    // Runs while the error box is open, so the change of msgtype falls between the fault and its
    // handling.
    b.prompts.whileOpen = [&] {
        QVERIFY(b.commlog.lines().isEmpty()); // logged only once dismissed
        b.bus.msgtype = quint8(atDismissal);
    };
    // Calls the timer's handler directly, which spares the case the 20 s wait.
    if (timeout)
        b.bus.Timer2Timer();
    else
        b.port.deliver(reply('?', 0x00));
    QCOMPARE(b.prompts.errors, QStringList{timeout ? QStringLiteral("Időtúllépés (ACK)!")
                                                   : QStringLiteral("Kommunikációs hiba (ACK)!")});
    QCOMPARE(b.commlog.lines(), timeout ? QList<QByteArray>{"RS485-timeout"} : QList<QByteArray>{});
    QCOMPARE(b.events, events);
    QCOMPARE(b.port.isOpen(), portOpen);
    QCOMPARE(int(b.bus.waitreply), waitreply);
    QVERIFY(!b.bus.Timer2.isActive());
}

void TestBusTransactions::lateAcknowledgeGoesToNewestMessage() {
    Bus b;
    // Only one msgtype is kept, so the poll replaces the display call. The acknowledge then counts
    // as a key report and doesn't close the port, as it would for type 3.
    b.send(3, displayCallMessage(7, 0, 0));
    b.send(5);
    b.port.deliver(reply('*', 0x00));
    QCOMPARE(b.events, QStringList{"key 00"});
    QVERIFY(b.port.isOpen());
    QCOMPARE(int(b.bus.waitreply), 1);
}

void TestBusTransactions::fourthTimeoutStopsCycleAndListener() {
    Bus b;
    for (int round = 1; round <= 4; ++round) {
        b.send(5);
        b.bus.Timer2Timer();
        QCOMPARE(b.bus.timeouts(), quint8(round));
        // Sending again doesn't reset the count. The signal comes with the fourth timeout and
        // again with each one after it, so the fifth below makes two.
        QCOMPARE(b.events.count("limit"), round == 4 ? 1 : 0);
    }
    QCOMPARE(b.prompts.errors.size(), 4);
    QCOMPARE(b.commlog.lines().size(), 4);
    b.send(5);
    b.bus.Timer2Timer();
    QCOMPARE(b.events.count("limit"), 2);
}

void TestBusTransactions::timeoutcountStaysAt255UntilReset() {
    Bus b;
    for (int round = 0; round < 300; ++round)
        b.bus.Timer2Timer();
    QCOMPARE(b.bus.timeouts(), quint8(255));
    // The first three of the 300 timeouts give no signal: 300 - 3 = 297. A count that wrapped
    // round after 255 would end at 44 and fall below the limit again on the way.
    QCOMPARE(b.events.count("limit"), 297);
    b.bus.resetTimeoutcount();
    QCOMPARE(b.bus.timeouts(), quint8(0));
    // This is timeout number one after the reset, so the signal count stays at 297.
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
    // Codes without a text of their own show the prefix alone, without even the number.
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
    // Plays the cycle's ticks that go on while the box is open: each tries the port again and
    // fails without a second box.
    b.prompts.whileOpen = [&] {
        for (int tick = 0; tick < 3; ++tick) {
            QVERIFY(!b.bus.comportopen());
            ++attemptsWhileOpen;
        }
    };
    QVERIFY(!b.bus.comportopen());
    QCOMPARE(attemptsWhileOpen, 3);
    // One attempt that opened the box and three from inside it.
    QCOMPARE(b.port.devicesOpened.size(), 4); // every tick tried, quietly
    QCOMPARE(b.prompts.errors.size(), 1);
    QVERIFY(!b.bus.openErrorShowing());

    // Without the callback the next failure is a single attempt. It shows a new box, because the
    // first one has been closed.
    b.prompts.whileOpen = nullptr;
    QVERIFY(!b.bus.comportopen());
    QCOMPARE(b.prompts.errors.size(), 2);

    // With no port selected the box has a text of its own, without the prefix.
    b.settings.setComportindex(-1);
    QVERIFY(!b.bus.comportopen());
    QCOMPARE(b.prompts.errors.last(), QStringLiteral("Nincs kiválasztva soros-PORT!"));
}

void TestBusTransactions::shutdownDiscardsInputThenOutputThenCloses() {
    Bus b;
    b.send(5);
    // Forgets the calls made by the send, so that the list below holds those of shutdown() alone.
    b.port.calls.clear();
    b.bus.shutdown();
    QCOMPARE(b.port.calls, (QStringList{"discardInput", "discardOutput", "close"}));
    QVERIFY(!b.port.isOpen());
    QVERIFY(!b.bus.Timer2.isActive());
}

// Random bytes in random splits, rich in '!' and reply fragments, under every msgtype:
// the receiver must neither crash nor let rxbuffer grow past 128 bytes, and must still
// recognise a good reply afterwards.
void TestBusTransactions::randomInputNeverWedgesReceiver() {
    Bus b;
    // The fixed seed gives the same bytes and splits in every run, so a failure can be repeated.
    QRandomGenerator random(20100920);
    const QByteArrayList pieces{"!", "!CENTRAL", "*", "?", "!CENTRAL*", "!CENTRAL?"};
    QElapsedTimer clock;
    clock.start();
    // Ends after 3000 streams or 5 s, whichever comes first, so a slow machine runs fewer streams
    // and doesn't hang.
    for (int stream = 0; stream < 3000 && clock.elapsed() < 5000; ++stream) {
        // A random acknowledge under type 3 or 4 closes the port, and the next stream needs it
        // open.
        if (!b.port.isOpen())
            QVERIFY(b.bus.comportopen());
        b.bus.msgtype = quint8(random.bounded(6));
        // Zero in about one stream of four, so the discarding of unexpected bytes is tried as
        // well.
        b.bus.waitreply = quint8(random.bounded(4) != 0);
        QByteArray bytes;
        const int length = random.bounded(400);
        while (bytes.size() < length) {
            if (random.bounded(8) == 0)
                bytes += pieces.at(random.bounded(int(pieces.size())));
            else
                bytes += char(random.bounded(256));
        }
        for (qsizetype at = 0; at < bytes.size();) {
            // Between 1 and 140 bytes, never more than are left. The upper end lies above the
            // 128-byte limit, so a single delivery can overrun the buffer.
            const qsizetype size = 1 + random.bounded(int(qMin<qsizetype>(bytes.size() - at, 140)));
            b.port.deliver(bytes.mid(at, size));
            at += size;
            QVERIFY(b.bus.received().size() <= BusTransactions::rxbufferLimit);
        }
    }
    // Drops what the noise set off, so that only the final reply is compared. Its '!' clears any
    // remains in the buffer.
    b.events.clear();
    b.send(5);
    b.port.deliver("!CENTRAL*\x42");
    QCOMPARE(b.events, QStringList{"key 42"});
}

// The timers and qWait() need an application object with an event loop, but no display.
QTEST_GUILESS_MAIN(TestBusTransactions)
#include "tst_bustransactions.moc"
