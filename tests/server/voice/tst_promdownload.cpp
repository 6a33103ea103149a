// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/bus/qtserialport.h"
#include "server/server.h"
#include "support/scriptedprompts.h"
#include "support/server/fakeserialport.h"
#include "support/server/ptypair.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <stdexcept>

namespace {

// QByteArrayLiteral takes its size from the literal, so the closing zero byte is kept and the
// reply is 10 bytes long. Building it from a plain char pointer would stop at the zero and leave
// 9.
const QByteArray acknowledge = QByteArrayLiteral("!CENTRAL*\x00");
const QByteArray refusal = QByteArrayLiteral("!CENTRAL?\x00");

// The framed download commands with their checksums, as the units expect them.
const QByteArray displayCommand = QByteArray::fromHex("21444953504c4159500079");
// Nine characters, a zero length byte and a checksum that brings the sum of the frame to a
// multiple of 256. Here the first ten bytes add up to 0x295, and 0x6B makes it 0x300.
const QByteArray printerCommand = QByteArray::fromHex("215052494e54455250006b");

// Bytes that differ from page to page, so a misplaced or repeated page shows.
QByteArray pageOf(int page) {
    QByteArray bytes(528, '\0');
    // Page 1 starts at 37 and page 2 at 74, both wrapping at 256. Within a page the values repeat
    // after 253 bytes, which does not divide 528, so data shifted by a few bytes shows as well.
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(page * 37 + i % 253);
    return bytes;
}

void writeFile(const QString &path, const QByteArray &content) {
    QFile file(path);
    // A failed check here returns from this helper alone. The test is marked failed, but its
    // caller carries on with the file as it is.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

// The server with an image of `prompages` pages in memory and its data pages in
// PROMDATA.PRO, COM1 chosen, the status timer and the communication cycle running, and
// every state of the gauge written down while it is shown.
struct Downloading {
    // Members are built in the order they are declared below, not in the order of this list: the
    // server needs the folder and the prompts to exist, and the download reference needs the
    // server. The port is held by reference, so each test declares it before this object.
    Downloading(SerialPort &port, int prompages, BusTiming timing = {})
        : server(dir.path(), prompts, port, timing), download(server.promDownload) {
        // Page 0, the directory, is kept in memory, and the file holds the pages from 1 on. An
        // image of 4 pages therefore has a file of 3 * 528 = 1584 bytes, and an image of 1 page
        // has an empty one.
        directory = pageOf(0);
        server.promImage.replace(directory, quint16(prompages));
        QByteArray data;
        for (int page = 1; page < prompages; ++page)
            data += pageOf(page);
        writeFile(imagePath(), data);
        server.settings.setComportindex(0);
        // Both timers run beforehand so that the tests can see the download stop them, and see
        // afterwards that Timer1 is running again while Timer3 is not.
        server.Timer1.start();
        server.cycle.Timer3.start();
        QObject::connect(&download, &PromDownload::gaugeChanged, [this] {
            if (download.gaugeShown())
                shownPositions << download.gaugePosition();
        });
    }

    QString imagePath() const { return server.settings.filePath(QStringLiteral("PROMDATA.PRO")); }

    // What must hold once a download has ended, however it ended.
    void verifyEnded(const SerialPort &port) {
        QVERIFY(!download.running());
        QVERIFY(!download.gaugeShown());
        QVERIFY(!port.isOpen());
        QVERIFY(server.bus.lineFree());
        QVERIFY(!server.bus.Timer2.isActive());
        QVERIFY(server.Timer1.isActive());
        QVERIFY(!server.cycle.Timer3.isActive());
        QVERIFY(!server.promImage.downloadRunning());
    }

    QTemporaryDir dir;
    ScriptedPrompts prompts;
    Server server;
    PromDownload &download;
    QByteArray directory;
    QList<int> shownPositions;
};

} // namespace

class TestPromDownload : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void streamsImageToChosenUnit_data();
    void streamsImageToChosenUnit();
    void refusalOrTimeoutEndsDownload_data();
    void refusalOrTimeoutEndsDownload();
    void abortWhileStreamingEndsAtOnce();
    void unusableImageFileSendsNothing_data();
    void unusableImageFileSendsNothing();
    void imageCutShortWhileStreamingSendsNothingMore();
    void portThatCannotOpenLeavesCycleStopped();
    void rejectedCommandWriteEndsDownload();
    void rejectedPageWriteLeavesAbortToOperator();
    void buildAndSecondStartRefusedWhileRunning();
    void streamsOverPseudoTerminal();
    void downloadDuringAPollWaitsForItsReplyOnPseudoTerminal();
    void downloadAtARandomMomentAgainstAPressingPrinter_data();
    void downloadAtARandomMomentAgainstAPressingPrinter();
};

void TestPromDownload::streamsImageToChosenUnit_data() {
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("prompages");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("sizeBytes");
    // The size is the image length in bytes, lowest byte first: one page is 528 = 0x0210, sent as
    // 10 02 00, and five pages are 2640 = 0x0A50, sent as 50 0a 00.
    QTest::newRow("DPY, image without samples")
        << int(PromDownload::DPY) << 1 << displayCommand << QByteArray::fromHex("100200");
    QTest::newRow("DPY, five pages")
        << int(PromDownload::DPY) << 5 << displayCommand << QByteArray::fromHex("500a00");
    QTest::newRow("PRN, five pages")
        << int(PromDownload::PRN) << 5 << printerCommand << QByteArray::fromHex("500a00");
}

void TestPromDownload::streamsImageToChosenUnit() {
    QFETCH(int, unit);
    QFETCH(int, prompages);
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, sizeBytes);
    FakeSerialPort port;
    Downloading d(port, prompages);
    BusTransactions &bus = d.server.bus;

    // The click sends the command frame and nothing else. The size and the directory page wait for
    // the unit's first acknowledgement, and the gauge stays hidden until then.
    d.download.Letlts1Click(unit);
    QCOMPARE(port.written.toHex(' '), command.toHex(' '));
    QCOMPARE(bus.kind(), MessageKind::DownloadStart);
    QCOMPARE(bus.state(), BusTransactions::LineState::AwaitingReply);
    QVERIFY(bus.Timer2.isActive());
    // Status requests and polls would put their own bytes on the line between the blocks, so both
    // timers have to stand still.
    QVERIFY(!d.server.Timer1.isActive());
    QVERIFY(!d.server.cycle.Timer3.isActive());
    QVERIFY(d.server.promImage.downloadRunning());
    QVERIFY(!d.download.gaugeShown());

    // The header: three size bytes one at a time, then the directory page in one write.
    port.written.clear();
    port.writeCalls = 0;
    port.deliver(acknowledge);
    QCOMPARE(port.written.left(3).toHex(' '), sizeBytes.toHex(' '));
    QCOMPARE(port.written.mid(3), d.directory);
    QCOMPARE(port.writeCalls, 4);
    QCOMPARE(bus.kind(), MessageKind::DownloadBlock);
    QCOMPARE(bus.state(), BusTransactions::LineState::Streaming);
    // The acknowledgement must be cleared from the buffer once it is used, so that the next one is
    // recognised from its first byte.
    QVERIFY(bus.received().isEmpty());
    QVERIFY(bus.Timer2.isActive()); // a unit that stops answering ends the download
    QVERIFY(d.download.gaugeShown());
    QCOMPARE(d.download.gaugeMaximum(), prompages);

    for (int page = 1; page < prompages; ++page) {
        port.written.clear();
        port.deliver(acknowledge);
        QCOMPARE(port.written, pageOf(page));
        QVERIFY(port.isOpen());
    }

    port.written.clear();
    // The last page needs its own acknowledgement before the download ends. Five pages take six
    // replies in all: one for the command, one for the header and four for the data pages.
    port.deliver(acknowledge);
    QVERIFY(port.written.isEmpty());
    QList<int> expectedPositions;
    // The end value is included: five pages give the six positions 0 to 5, and the gauge reaches
    // its maximum before it is hidden.
    for (int position = 0; position <= prompages; ++position)
        expectedPositions << position;
    QCOMPARE(d.shownPositions, expectedPositions);
    QCOMPARE(d.download.gaugePosition(), prompages);
    QCOMPARE(d.download.gaugeMaximum(), prompages);
    d.verifyEnded(port);
    QCOMPARE(d.prompts.errors, QStringList());
}

void TestPromDownload::refusalOrTimeoutEndsDownload_data() {
    QTest::addColumn<int>("acknowledged"); // replies acknowledged before the failing one
    QTest::addColumn<bool>("timeout");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("bytesSent");
    const QString refused = QStringLiteral("Kommunikációs hiba (ACK)!");
    // The 11 bytes are the command frame. Each acknowledgement lets one more block out: first 3 +
    // 528 bytes of header, then 528 for each page. A refusal adds no bytes.
    QTest::newRow("command refused") << 0 << false << refused << 11;
    QTest::newRow("header refused, no page sent") << 1 << false << refused << 11 + 3 + 528;
    QTest::newRow("page refused") << 2 << false << refused << 11 + 3 + 528 + 528;
    QTest::newRow("command timed out") << 0 << true << QStringLiteral("Időtúllépés (ACK)!") << 11;
}

void TestPromDownload::refusalOrTimeoutEndsDownload() {
    QFETCH(int, acknowledged);
    QFETCH(bool, timeout);
    QFETCH(QString, error);
    QFETCH(int, bytesSent);
    FakeSerialPort port;
    Downloading d(port, 4);

    d.download.Letlts1Click(PromDownload::DPY);
    for (int reply = 0; reply < acknowledged; ++reply)
        port.deliver(acknowledge);
    // Calling the timer's handler directly stands for a reply window that has run out, without
    // waiting for it in real time.
    if (timeout)
        d.server.bus.Timer2Timer();
    else
        port.deliver(refusal);

    QCOMPARE(d.prompts.errors, QStringList{error});
    QCOMPARE(port.written.size(), bytesSent);
    d.verifyEnded(port);
}

void TestPromDownload::abortWhileStreamingEndsAtOnce() {
    FakeSerialPort port;
    Downloading d(port, 5);
    d.download.Letlts1Click(PromDownload::DPY);
    port.deliver(acknowledge);
    // The first reply brought out the header and this one page 1, so the abort comes while the
    // acknowledgement of a data page is still owed.
    port.deliver(acknowledge);
    QVERIFY(d.download.gaugeShown());
    const qsizetype sent = port.written.size();

    d.download.Button1Click();
    d.verifyEnded(port);

    // An acknowledgement that was already on its way finds no download to continue.
    d.download.sendprompage();
    QCOMPARE(port.written.size(), sent);
    QCOMPARE(d.prompts.errors, QStringList());
}

void TestPromDownload::unusableImageFileSendsNothing_data() {
    QTest::addColumn<QString>("spoil");
    QTest::addColumn<QString>("errorStart"); // the image path stands for %1
    QTest::newRow("missing") << "missing" << QStringLiteral("Nem található a(z)%1 file!");
    // The file gets two of the three data pages: 2 * 528 = 1056 bytes where 3 * 528 = 1584 are
    // needed.
    QTest::newRow("one page short")
        << "short"
        << QStringLiteral("A(z) %1 file rövidebb a PROM képnél: 1056 bájt van benne, 1584 bájt "
                          "kellene! Állítsa össze újra a képet.");
    QTest::newRow("a folder in its place")
        << "folder" << QStringLiteral("A(z) %1 file nem olvasható! ");
}

void TestPromDownload::unusableImageFileSendsNothing() {
    QFETCH(QString, spoil);
    QFETCH(QString, errorStart);
    FakeSerialPort port;
    Downloading d(port, 4);
    const QString path = d.imagePath();
    // The fixture has already written a good file. Removing it is all the "missing" row needs; the
    // other two rows put something unusable in its place.
    QVERIFY(QFile::remove(path));
    if (spoil == QLatin1String("short"))
        writeFile(path, pageOf(1) + pageOf(2));
    else if (spoil == QLatin1String("folder"))
        QVERIFY(QDir().mkdir(path));

    d.download.Letlts1Click(PromDownload::DPY);
    port.deliver(acknowledge);

    // The command has already gone out when the file turns out to be unusable, but neither the
    // size nor the directory page may follow it, since the unit would then wait for data that
    // cannot come.
    QCOMPARE(port.written, displayCommand);
    QCOMPARE(d.prompts.errors.size(), 1);
    const QString expected = errorStart.arg(path);
    // Only the start is compared, because for the folder row more text follows the part given in
    // the table.
    QVERIFY2(d.prompts.errors.at(0).startsWith(expected), qPrintable(d.prompts.errors.at(0)));
    QVERIFY(d.shownPositions.isEmpty());
    d.verifyEnded(port);
}

void TestPromDownload::imageCutShortWhileStreamingSendsNothingMore() {
    FakeSerialPort port;
    Downloading d(port, 5);
    d.download.Letlts1Click(PromDownload::DPY);
    port.deliver(acknowledge);
    port.deliver(acknowledge);
    QCOMPARE(port.written.right(528), pageOf(1));
    // One page is left of the four that five prompages need, 528 bytes instead of 2112. Page 2 is
    // next and lies wholly beyond the new end, so the size has to be noticed during streaming and
    // not just at the start.
    QVERIFY(QFile::resize(d.imagePath(), 528));

    port.written.clear();
    port.deliver(acknowledge);
    QVERIFY(port.written.isEmpty());
    QCOMPARE(d.prompts.errors,
             QStringList{QStringLiteral("A(z) %1 file rövidebb a PROM képnél: 528 bájt van benne, "
                                        "2112 bájt kellene! Állítsa össze újra a képet.")
                             .arg(d.imagePath())});
    d.verifyEnded(port);
}

void TestPromDownload::portThatCannotOpenLeavesCycleStopped() {
    FakeSerialPort port;
    // The fake port refuses to open with this code, which comes back in the message as "2-File not
    // found.".
    port.openFailure = 2;
    Downloading d(port, 3);
    d.download.Letlts1Click(PromDownload::DPY);
    QCOMPARE(d.prompts.errors,
             QStringList{QStringLiteral("Nem létező soros vonal vagy a PORT-ot más használja! "
                                        "Hibakód: 2-File not found.")});
    QVERIFY(port.written.isEmpty());
    QVERIFY(!d.download.running());
    QVERIFY(!d.server.promImage.downloadRunning());
    QVERIFY(d.server.Timer1.isActive());
    // The failed start does not bring the cycle back, although Timer1 runs again and the line is
    // free.
    QVERIFY(!d.server.cycle.Timer3.isActive());
    QVERIFY(d.server.bus.lineFree());
}

// Nothing can answer a command that didn't go out, so the download must not wait for it.
void TestPromDownload::rejectedCommandWriteEndsDownload() {
    FakeSerialPort port;
    // The fake takes four bytes and then throws. The exception leaves through the click, so the
    // download has to put its state back before passing it on.
    port.writeFailsAt = 4;
    Downloading d(port, 3);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, d.download.Letlts1Click(PromDownload::DPY));
    QCOMPARE(port.written, displayCommand.left(4));
    d.verifyEnded(port);
}

// The page goes out again with the next acknowledgement, or the operator ends it.
void TestPromDownload::rejectedPageWriteLeavesAbortToOperator() {
    FakeSerialPort port;
    // The command and the header, 542 bytes, still go through, and the first byte of page 1 is the
    // one refused. The exception comes out of deliver(), because the page is sent from within the
    // handling of the reply.
    port.writeFailsAt = 11 + 3 + 528;
    Downloading d(port, 3);
    d.download.Letlts1Click(PromDownload::DPY);
    port.deliver(acknowledge);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, port.deliver(acknowledge));
    QVERIFY(d.download.running());
    QVERIFY(d.download.gaugeShown());
    QVERIFY(port.isOpen());

    port.writeFailsAt = -1;
    port.deliver(acknowledge);
    // Page 1 comes again rather than page 2: a failed write must not count the page as sent.
    QCOMPARE(port.written.right(528), pageOf(1));
    d.download.Button1Click();
    d.verifyEnded(port);
}

void TestPromDownload::buildAndSecondStartRefusedWhileRunning() {
    FakeSerialPort port;
    Downloading d(port, 3);
    d.download.Letlts1Click(PromDownload::DPY);
    port.deliver(acknowledge);
    const QByteArray sent = port.written;

    // Building would replace the image that is being streamed, so it is refused with a message of
    // its own. Together with the refused second start that makes the two errors counted below.
    QVERIFY(!d.server.promBuilder.sszellts1Click());
    d.download.Letlts1Click(PromDownload::PRN);
    QCOMPARE(port.written, sent);
    QCOMPARE(d.prompts.errors.size(), 2);
    QCOMPARE(d.prompts.errors.at(1), QStringLiteral("A hangletöltés már folyamatban van!"));
    QCOMPARE(d.server.promImage.prompages(), quint16(3));

    // The download goes on as before.
    port.deliver(acknowledge);
    QCOMPARE(port.written.mid(sent.size()), pageOf(1));
}

// The whole chain on the real serial adapter, the test playing the display unit.
void TestPromDownload::streamsOverPseudoTerminal() {
    PtyPair pty;
    QVERIFY(pty.isValid());
    QtSerialPort port;
    Downloading d(port, 3);
    writeFile(d.server.settings.filePath(QStringLiteral("comports.txt")),
              "COM1=" + pty.slavePath().toLocal8Bit() + "\r\n");

    d.download.Letlts1Click(PromDownload::DPY);
    QCOMPARE(pty.readFromMaster(11, 5000), displayCommand);
    pty.writeToMaster(acknowledge);
    QCOMPARE(pty.readFromMaster(3 + 528, 5000), QByteArray::fromHex("300600") + d.directory);
    for (int page = 1; page < 3; ++page) {
        // A serial line may hand over a reply in pieces. The first 4 bytes must be kept until the
        // other 6 arrive, and the page goes out once, after the whole reply.
        pty.writeToMaster(acknowledge.left(4));
        pty.writeToMaster(acknowledge.mid(4));
        QCOMPARE(pty.readFromMaster(528, 5000), pageOf(page));
    }
    pty.writeToMaster(acknowledge);
    // The last reply reaches the server through the event loop, so the end is waited for instead
    // of checked at once.
    QTRY_VERIFY_WITH_TIMEOUT(!d.download.running(), 5000);
    d.verifyEnded(port);
    QCOMPARE(d.prompts.errors, QStringList());
}

// The download is started while a poll waits for its reply: nothing goes out until the
// printer answered it. Its press is printed before the download's start goes out.
void TestPromDownload::downloadDuringAPollWaitsForItsReplyOnPseudoTerminal() {
    PtyPair pty;
    QVERIFY(pty.isValid());
    QtSerialPort port;
    Downloading d(port, 2);
    writeFile(d.server.settings.filePath(QStringLiteral("comports.txt")),
              "COM1=" + pty.slavePath().toLocal8Bit() + "\r\n");
    // Calling the handler sends a poll straight away. The expected frame is given its length of 11
    // because it contains a zero byte.
    d.server.cycle.Timer3Timer();
    QCOMPARE(pty.readFromMaster(11, 5000), QByteArray("!PRINTERS\x00\x68", 11));
    d.download.Letlts1Click(PromDownload::DPY);
    // Silence for 300 ms shows that the click has been taken but its command is held back while
    // the poll's reply is owed.
    QVERIFY(pty.readFromMaster(1, 300).isEmpty());
    // The top bit marks a press, and the three bits below it hold the button counted from 0: 0x90
    // is 0x80 + (1 << 4), so index 1, the second button.
    pty.writeToMaster(QByteArray("!CENTRAL*\x90", 10)); // a press at button 2
    const QByteArray print = pty.readFromMaster(11, 5000);
    QVERIFY2(print.startsWith("!PRINTERN"), print.toHex(' ').constData());
    // A frame is 10 bytes, the data counted by byte 9, and one checksum byte. The first 11 are
    // already read; the rest must be taken off the line too, or it would be mistaken for the start
    // of the display command.
    pty.readFromMaster(10 + quint8(print.at(9)) + 1 - print.size(), 5000);
    QCOMPARE(d.server.queues.getfifostatus(1), 1u << 16 | 1u);
    pty.writeToMaster(acknowledge);
    QCOMPARE(pty.readFromMaster(11, 5000), displayCommand);
    pty.writeToMaster(acknowledge);
    QCOMPARE(pty.readFromMaster(3 + 528, 5000).mid(3), d.directory);
    pty.writeToMaster(acknowledge);
    QCOMPARE(pty.readFromMaster(528, 5000), pageOf(1));
    pty.writeToMaster(acknowledge);
    QTRY_VERIFY_WITH_TIMEOUT(!d.download.running(), 5000);
    d.verifyEnded(port);
    QCOMPARE(d.prompts.errors, QStringList());
}

void TestPromDownload::downloadAtARandomMomentAgainstAPressingPrinter_data() {
    QTest::addColumn<quint32>("seed");
    // Fixed seeds make a failing run repeatable, and the row's name tells which one it was.
    for (const quint32 seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u})
        QTest::addRow("seed %u", seed) << seed;
}

// In virtual time, 10 ms a step: the cycle ticks every 200 ms, the printer answers each
// message 0 to 1.4 s late and has a customer at a third of its polls, and the download
// starts at a random moment. Nothing may go out while a reply is owed: every block waits
// for the acknowledgement of the one before, and every press is printed once, after the
// download too, once the operator has started the communication again.
void TestPromDownload::downloadAtARandomMomentAgainstAPressingPrinter() {
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    FakeSerialPort port;
    BusTiming timing;
    // No window ends in virtual time: every answer comes within 1.5 s.
    timing.replyWindowMs = 60000;
    Downloading d(port, 6, timing);
    d.server.cycle.Timer3.stop(); // the test ticks itself
    // Starting the communication sets Timer3 going again, hence the second stop below; a real tick
    // would mix wall-clock time into the virtual time.
    d.server.cycle.Communikciinddtsa1Click();
    d.server.cycle.Timer3.stop();
    bool cycleRunning = true;
    QObject::connect(&d.server.promDownload, &PromDownload::starting,
                     [&] { cycleRunning = false; });

    // A multiple of 10 from 0 to 2990 ms, so the loop's 10 ms steps hit it exactly. It can fall
    // while a poll's reply is still owed.
    const int startAt = 10 * random.bounded(300);
    // Presses stop in time for the last one's print to come after the earlier ones'
    // 10 s pauses.
    constexpr qint64 pressesUntilMs = 20000;
    // Negative means that no reply is owed; otherwise it is the virtual time at which the printer
    // answers.
    qint64 replyAt = -1;
    QByteArray replyBytes;
    int presses = 0;
    int prints = 0;
    int blocks = 0;
    qsizetype seen = 0;
    const auto checkWritten = [&](qint64 now) {
        const QByteArray sent = port.written.mid(seen);
        seen = port.written.size();
        if (sent.isEmpty())
            return;
        QVERIFY2(replyAt < 0, qPrintable(QStringLiteral("%1 ms: bytes went out while a reply "
                                                        "was owed")
                                             .arg(now)));
        replyAt = now + 10 * random.bounded(141);
        replyBytes = acknowledge;
        // Blocks of the image go out without a frame, so they are counted here and skip the frame
        // check below. The start command is still an ordinary frame and does not count.
        if (d.server.bus.state() == BusTransactions::LineState::Streaming) {
            ++blocks;
            return;
        }
        QCOMPARE(sent.size(), 10 + quint8(sent.at(9)) + 1); // one frame, whole
        if (sent.startsWith("!PRINTERN"))
            ++prints;
        if (sent.startsWith("!PRINTERS") && now < pressesUntilMs && random.bounded(3) == 0) {
            ++presses;
            replyBytes = QByteArray("!CENTRAL*") + char(0x80 | random.bounded(8) << 4);
        }
    };
    // The extra three pauses after the last possible press leave time for tickets still waiting to
    // be printed.
    for (qint64 now = 0; now < pressesUntilMs + 3 * CommCycle::printPauseMs; now += 10) {
        if (now == startAt)
            d.download.Letlts1Click(PromDownload::DPY);
        // The cycle flag was cleared when the download started, so this is true once, after it has
        // ended, and the polls then begin again as they would for an operator.
        if (!cycleRunning && !d.download.running() && now > startAt) {
            d.server.startCommunication(false); // the operator starts it again
            d.server.cycle.Timer3.stop();
            cycleRunning = true;
        }
        if (cycleRunning && now % CommCycle::tickMs == 0)
            d.server.cycle.Timer3Timer();
        checkWritten(now);
        if (replyAt >= 0 && now >= replyAt) {
            // The debt is cleared before the reply is delivered, because the server may send its
            // next message from within deliver(), and checkWritten() would otherwise report it as
            // sent too early.
            replyAt = -1;
            port.deliver(replyBytes);
            checkWritten(now);
        }
    }
    QCOMPARE(blocks, 6); // the header (size and directory), then 5 pages
    QVERIFY(!d.download.running());
    QCOMPARE(d.shownPositions.last(), 6);
    // Without a single press the comparisons below would hold trivially, 0 against 0.
    QVERIFY(presses > 0);
    int issued = 0;
    for (quint8 queue = 0; queue < Queues::queueCount; ++queue) {
        // The upper half of the status is the number of tickets issued and the lower half a ticket
        // number. Queues whose lower half is noTicket are left out of the sum.
        const quint32 status = d.server.queues.getfifostatus(queue);
        if (quint16(status) != Queues::noTicket)
            issued += int(status >> 16);
    }
    // Equal counts show both that no press was lost around the download and that none was taken or
    // printed twice.
    QCOMPARE(issued, presses);
    QCOMPARE(prints, presses);
    QCOMPARE(d.prompts.errors, QStringList());
}

QTEST_MAIN(TestPromDownload)
#include "tst_promdownload.moc"
