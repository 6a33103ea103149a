// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated units driven as the server drives them, without a line: bytes in,
// replies out.
#include "busframes.h"
#include "tools/unitsim/simulatedunits.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

// Feeds raw bus bytes to the simulated units and compares the replies byte for byte, then looks at
// what the printer, display, voice memory and announcement folder have kept. Bench joins the units
// to two lists, one of transmitted replies and one of event lines. Replies come through the event
// loop, so exchange() has to wait for them after passing the bytes in. A download changes how the
// following bytes are read, so the order of exchanges matters within a test. Each test builds its
// own Bench, and no state passes from one to the next.
class TestSimulatedUnits : public QObject {
    Q_OBJECT

private:
    // The connected lambdas hold this Bench's address, so it has to stay where it was built and
    // must not be copied or moved.
    struct Bench {
        SimulatedUnits units;
        QList<QByteArray> sent;
        QStringList events;
        Bench() {
            units.replies().setDelay(0);
            QObject::connect(&units, &SimulatedUnits::transmit, &units,
                             [this](const QByteArray &bytes) { sent.append(bytes); });
            QObject::connect(&units, &SimulatedUnits::event, &units,
                             [this](const QString &line) { events.append(line); });
        }
        // Sends `bytes` in pieces of `chunk` bytes and waits for `replies` replies.
        QList<QByteArray> exchange(const QByteArray &bytes, qsizetype replies,
                                   qsizetype chunk = 0) {
            // Only replies are cleared; events pile up over the whole test, which is why tests
            // look at the last one.
            sent.clear();
            // A chunk of 0 sends everything in one piece. Otherwise the last piece may be shorter:
            // 11 bytes in chunks of 3 go as 3, 3, 3 and 2.
            const qsizetype step = chunk > 0 ? chunk : bytes.size();
            for (qsizetype at = 0; at < bytes.size(); at += step)
                units.receive(bytes.mid(at, step));
            // Fewer replies than asked for make the caller's comparison fail.
            [[maybe_unused]] const bool arrived =
                QTest::qWaitFor([&]() { return sent.size() >= replies; }, 1000);
            // The wait above ends as soon as enough replies are in; these 10 ms let a surplus one
            // arrive too, so that the comparison also catches too many.
            QTest::qWait(10);
            return sent;
        }
    };

    static QByteArray statusRequest() {
        // "!PRINTERS", length 0 and the checksum. The bytes before the checksum add up to 0x298,
        // and 0x98 + 0x68 = 0x100, which leaves 0 in the low byte.
        return QByteArray::fromHex("21 50 52 49 4E 54 45 52 53 00 68");
    }

private slots:
    void framesAreCheckedInAnySplit_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<QByteArray>>("replies");
        const QByteArray poll = statusRequest();
        QTest::newRow("status request") << poll << QList<QByteArray>{acknowledge(0)};
        // None of the six bytes is a '!', and they must bring no reply of their own.
        QTest::newRow("noise before it")
            << QByteArray::fromHex("00 55 AA FE 0D 0A") + poll << QList<QByteArray>{acknowledge(0)};
        QTest::newRow("wrong checksum") << QByteArray::fromHex("21 50 52 49 4E 54 45 52 53 00 69")
                                        << QList<QByteArray>{refusal};
        QTest::newRow("unknown header") << busFrame("!DISPLAYS", {}) << QList<QByteArray>{refusal};
        // busFrame() gives this frame a valid checksum, so the refusal is due to the header alone:
        // upper and lower case differ.
        QTest::newRow("lower-case unit name")
            << busFrame("!printerS", {}) << QList<QByteArray>{refusal};
        // The refused frame has to be used up to its last byte, or the good one behind it would
        // not be found.
        QTest::newRow("refused, then a good frame")
            << QByteArray::fromHex("21 50 52 49 4E 54 45 52 53 00 00") + poll
            << QList<QByteArray>{refusal, acknowledge(0)};
        QTest::newRow("two frames back to back")
            << poll + poll << QList<QByteArray>{acknowledge(0), acknowledge(0)};
        QTest::newRow("display call with payload")
            << busFrame("!DISPLAYN", QByteArray(" 17\x33\xC8", 5) +
                                         QByteArray::fromHex("01 02 2A 37 0C 40 07 02 33 50 FF"))
            << QList<QByteArray>{acknowledge(0)};
    }

    void framesAreCheckedInAnySplit() {
        QFETCH(QByteArray, bytes);
        QFETCH(QList<QByteArray>, replies);
        // Neither 3 nor 7 divides the 11 bytes of a poll, so with two polls back to back one piece
        // holds the end of the first and the start of the second.
        for (const qsizetype chunk : {qsizetype(0), qsizetype(1), qsizetype(3), qsizetype(7)}) {
            Bench bench;
            QCOMPARE(bench.exchange(bytes, replies.size(), chunk), replies);
        }
    }

    void aHalfFrameIsDroppedWhenTheLineGoesQuiet() {
        Bench bench;
        bench.units.setQuietTime(20);
        // Only "!PRINT" arrives. Were it still held after the 80 ms of silence, the full request
        // would be read as its continuation and not be acknowledged.
        bench.units.receive(statusRequest().left(6));
        QTest::qWait(80);
        QCOMPARE(bench.exchange(statusRequest(), 1), QList<QByteArray>{acknowledge(0)});
    }

    void theReplyWaitsForTheLineDelay() {
        Bench bench;
        bench.units.replies().setDelay(150);
        QElapsedTimer clock;
        clock.start();
        bench.units.receive(statusRequest());
        // Checked before the event loop runs again: receive() itself must not transmit when a
        // delay is set.
        QVERIFY(bench.sent.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(bench.sent.size(), 1, 2000);
        // Ten milliseconds less than the delay, because a coarse Qt timer may fire up to 5 percent
        // early.
        QVERIFY(clock.elapsed() >= 140);
    }

    void aPollCarriesAPressOnce_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<quint8>("faults");
        QTest::addColumn<quint8>("withPress");
        QTest::addColumn<quint8>("afterwards");
        // A press sets 0x80, puts the button counted from 0 into the three bits below, and leaves
        // the low four to the faults. Button 3 gives 0x80 + 0x20 = 0xA0; button 8 with fault 0x01
        // gives 0x80 + 0x70 + 0x01 = 0xF1.
        QTest::newRow("button 3") << 3 << quint8(0) << quint8(0xA0) << quint8(0x00);
        QTest::newRow("button 2, overheated, cutter jammed")
            << 2 << quint8(0x0A) << quint8(0x9A) << quint8(0x0A);
        QTest::newRow("button 8, paper out") << 8 << quint8(0x01) << quint8(0xF1) << quint8(0x01);
    }

    void aPollCarriesAPressOnce() {
        QFETCH(int, button);
        QFETCH(quint8, faults);
        QFETCH(quint8, withPress);
        QFETCH(quint8, afterwards);
        Bench bench;
        bench.units.printer().setFaultBits(faults);
        // pressButton() counts from 0, while the table uses the numbers from 1 that tickets carry.
        bench.units.pressButton(button - 1);
        QCOMPARE(bench.exchange(statusRequest(), 1), QList<QByteArray>{acknowledge(withPress)});
        // The first poll took the press away, but the faults are a lasting state and are reported
        // again.
        QCOMPARE(bench.exchange(statusRequest(), 1), QList<QByteArray>{acknowledge(afterwards)});
    }

    void pressesWaitInTurnAndTooManyAreLost() {
        Bench bench;
        // One press more than fits, with buttons 1 and 2 in turn so that the replies show the
        // order.
        for (int press = 0; press < PrinterUnit::maxPendingPresses + 1; ++press)
            bench.units.pressButton(press % 2);
        QVERIFY(bench.events.constLast().contains("lost"));
        // 0x80 is button 1, the very first press. Had the overflow pushed out the oldest one, 0x90
        // would come first.
        QCOMPARE(bench.exchange(statusRequest(), 1), QList<QByteArray>{acknowledge(0x80)});
        QCOMPARE(bench.exchange(statusRequest(), 1), QList<QByteArray>{acknowledge(0x90)});
        QCOMPARE(bench.units.printer().pendingPresses(), PrinterUnit::maxPendingPresses - 2);
    }

    void aTicketIsPrintedAsTheCustomerSeesIt_data() {
        QTest::addColumn<QByteArray>("number");
        QTest::addColumn<char>("button");
        QTest::addColumn<QByteArray>("waiting");
        QTest::addColumn<QByteArray>("voiceCodes");
        QTest::addColumn<QString>("bigTopRow");
        QTest::newRow("ticket 17") << QByteArray(" 17") << '3' << QByteArray(" 4")
                                   << QByteArray::fromHex("2A 37 FF") << QString(" #  ###");
        // From 100 waiting customers on the field takes three bytes instead of two, so the voice
        // codes start at byte 127 of the payload and not at 126.
        QTest::newRow("ticket 512, 100 waiting")
            << QByteArray("512") << '8' << QByteArray("100") << QByteArray::fromHex("15 2A 32 FF")
            << QString("###  #  ###");
        QTest::newRow("full queue") << QByteArray("???") << '1' << QByteArray("??")
                                    << QByteArray::fromHex("1F 2F 3F FF") << QString("### ### ###");
    }

    void aTicketIsPrintedAsTheCustomerSeesIt() {
        QFETCH(QByteArray, number);
        QFETCH(char, button);
        QFETCH(QByteArray, waiting);
        QFETCH(QByteArray, voiceCodes);
        QFETCH(QString, bigTopRow);
        Bench bench;
        // This fault bit must not stop the printing; it only comes back in the acknowledgement.
        bench.units.printer().setFaultBits(0x04);
        // The payloads are 129 to 131 bytes long, so the length byte is above 127 and has to be
        // read as unsigned. For ticket 17 it is 126 + 3 = 129, or 0x81.
        const QByteArray message =
            busFrame("!PRINTERN", ticketPayload(number, button, waiting, voiceCodes));
        QCOMPARE(bench.exchange(message, 1, 5), QList<QByteArray>{acknowledge(0x04)});

        QCOMPARE(bench.units.printer().tickets().size(), 1);
        const PrintedTicket &ticket = bench.units.printer().tickets().constFirst();
        QCOMPARE(ticket.number, number);
        QCOMPARE(ticket.button, button - '0');
        QCOMPARE(ticket.waiting, waiting);
        QCOMPARE(ticket.voiceCodes, voiceCodes);
        QCOMPARE(ticket.cutByte, quint8(0x8C));
        QCOMPARE(bench.units.printer().cutCount(), 1);
        const QStringList paper = ticket.paperLines();
        // In the order they must appear down the paper. The message carries Latin-1 bytes, such as
        // 0xE1 for "á", and the paper lines are Unicode.
        const QStringList expectedTexts = {"Polgármesteri Hivatal",
                                           "Ügyfélszolgálat",
                                           "Köszönjük!",
                                           "Befizetés",
                                           "Pénztár",
                                           "2010-09-20   20:12",
                                           "Várakozók száma: " +
                                               QString::fromLatin1(waiting).trimmed()};
        qsizetype lastLine = 0;
        for (const QString &text : expectedTexts) {
            const qsizetype at = paper.indexOf(QRegularExpression(
                "^\\| +" + QRegularExpression::escape(text.left(20)) + " *\\|$"));
            // A missing text gives -1 and fails here too, as does one that stands above the text
            // before it.
            QVERIFY2(at > lastLine, qPrintable(text));
            lastLine = at;
        }
        QVERIFY(paper.indexOf(QRegularExpression("^\\| +" + QRegularExpression::escape(bigTopRow) +
                                                 " +\\|$")) > 0);
        // Only the start is compared, so the event line may go on after the waiting count.
        QVERIFY(bench.events.constLast().startsWith(
            QStringLiteral("printed ticket %1 button %2 waiting %3")
                .arg(QString::fromLatin1(number))
                .arg(button)
                .arg(QString::fromLatin1(waiting).rightJustified(2))));
    }

    void aMessageThatIsNoTicketIsRefused() {
        Bench bench;
        // The whole payload would be 129 bytes; 110 end inside the date. The frame around it is
        // still valid, so it is the ticket's layout that is refused.
        const QByteArray tooShort = ticketPayload(" 17", '3', " 4", "\x2A\x37\xFF").left(110);
        QCOMPARE(bench.exchange(busFrame("!PRINTERN", tooShort), 1), QList<QByteArray>{refusal});
        QVERIFY(bench.units.printer().tickets().isEmpty());
    }

    void theDisplayShowsTheLatestCallsAndKeepsAHistory() {
        Bench bench;
        const QByteArray codes17 = QByteArray::fromHex("01 02 2A 37 0C 40 07 02 33 50 FF");
        QCOMPARE(bench.exchange(busFrame("!DISPLAYN", " 17"
                                                      "3\xC8" +
                                                          codes17),
                                1),
                 QList<QByteArray>{acknowledge(0)});
        const DisplayCall &call = bench.units.display().calls().constLast();
        QCOMPARE(call.ticket, QByteArray(" 17"));
        QCOMPARE(call.counter, QByteArray("3"));
        QCOMPARE(call.volume, quint8(0xC8));
        QCOMPARE(call.voiceCodes, codes17);
        // The ticket keeps its leading blank, hence the two spaces before 17.
        QCOMPARE(bench.events.constLast(),
                 "display call  17 -> counter 3, voice codes 01 02 2A 37 0C 40 07 02 33 50 FF");

        for (int ticket = 1; ticket <= DisplayUnit::keptCalls + 2; ++ticket) {
            const QByteArray payload = QByteArray::number(ticket).rightJustified(3, ' ') + "1\xFF" +
                                       QByteArray::fromHex("FF 0C 40 07 03 31 50 FF");
            bench.exchange(busFrame("!DISPLAYN", payload), 1);
        }
        // With 10 calls kept, 13 were sent: 17 and then 1 to 12. The oldest three, 17, 1 and 2,
        // are gone. The " 12" below depends on keptCalls being 10.
        QCOMPARE(bench.units.display().calls().size(), DisplayUnit::keptCalls);
        QCOMPARE(bench.units.display().calls().constFirst().ticket, QByteArray("  3"));
        QCOMPARE(bench.units.display().calls().constLast().ticket, QByteArray(" 12"));
        // A ticket number with no counter or volume behind it is too short for a call.
        QCOMPARE(bench.exchange(busFrame("!DISPLAYN", " 17"), 1), QList<QByteArray>{refusal});
    }

    // An image of three pages: the directory, then one page for sample 0x2A and one for
    // sample 0x37, each filled with its own pattern.
    static QList<QByteArray> threePageImage() {
        QByteArray directory(528, '\0');
        // Each code has four bytes in the directory: the first page and the number of pages, both
        // little-endian. Code 0x2A is 42, so its entry starts at byte 168. Pages are counted with
        // the directory as page 0.
        const auto setEntry = [&directory](int code, quint16 start, quint16 pages) {
            qToLittleEndian(start, directory.data() + code * 4);
            qToLittleEndian(pages, directory.data() + code * 4 + 2);
        };
        setEntry(0x2A, 1, 1);
        setEntry(0x37, 2, 1);
        QByteArray first(528, '\0');
        QByteArray second(528, '\0');
        for (int i = 0; i < 528; ++i) {
            // The two pages get different contents, so swapped, shifted or repeated pages show up
            // in the comparisons.
            first[i] = static_cast<char>(i % 251);
            second[i] = static_cast<char>(0xFF - i % 13);
        }
        return {directory, first, second};
    }

    void aDownloadIsTakenInAndAnnouncementsBecomeWavFiles() {
        Bench bench;
        QTemporaryDir folder;
        bench.units.announcements().setFolder(folder.path());
        const QList<QByteArray> image = threePageImage();

        QCOMPARE(bench.exchange(QByteArray::fromHex("21 50 52 49 4E 54 45 52 50 00 6B"), 1),
                 QList<QByteArray>{acknowledge(0)});
        // 3 pages of 528 bytes: 1584 = 0x000630.
        QCOMPARE(bench.exchange(QByteArray::fromHex("30 06 00") + image[0], 1, 100),
                 QList<QByteArray>{acknowledge(0)});
        // The first chunk is the size and the directory; two pages are still to come, and an image
        // only counts once it is complete.
        QVERIFY(!bench.units.voice().hasImage(UnitKind::Printer));
        QCOMPARE(bench.exchange(image[1], 1), QList<QByteArray>{acknowledge(0)});
        QCOMPARE(bench.exchange(image[2], 1, 200), QList<QByteArray>{acknowledge(0)});
        // The three size bytes are not stored as part of the image.
        QCOMPARE(bench.units.voice().image(UnitKind::Printer), image.join());
        QVERIFY(!bench.units.voice().hasImage(UnitKind::Display));

        // After the download the line carries frames again: a ticket for number 17.
        bench.exchange(
            busFrame("!PRINTERN", ticketPayload(" 17", '3', " 4", QByteArray::fromHex("2A 37 FF"))),
            1);
        QFile wav(folder.filePath("printer.wav"));
        QVERIFY(wav.open(QIODevice::ReadOnly));
        const QByteArray file = wav.readAll();
        // 44 bytes of WAV header and two pages of 528 bytes. The closing 0xFF of the voice codes
        // adds no sound.
        QCOMPARE(file.size(), 44 + 1056);
        QCOMPARE(file.left(4), QByteArray("RIFF"));
        QCOMPARE(file.mid(8, 8), QByteArray("WAVEfmt "));
        // Fixed places in the WAV header: format 1 is plain PCM, followed by one channel, 15625
        // samples a second and, at byte 34, 16 bits a sample.
        QCOMPARE(qFromLittleEndian<quint16>(file.constData() + 20), quint16(1));
        QCOMPARE(qFromLittleEndian<quint16>(file.constData() + 22), quint16(1));
        QCOMPARE(qFromLittleEndian<quint32>(file.constData() + 24), quint32(15625));
        QCOMPARE(qFromLittleEndian<quint16>(file.constData() + 34), quint16(16));
        QCOMPARE(file.mid(36, 4), QByteArray("data"));
        QCOMPARE(qFromLittleEndian<quint32>(file.constData() + 40), quint32(1056));
        // The samples follow each other in the order of the voice codes, their bytes taken over
        // unchanged.
        QCOMPARE(file.mid(44), image[1] + image[2]);

        // The display has no voice memory yet: its call makes no sound.
        bench.exchange(
            busFrame("!DISPLAYN", " 17"
                                  "3\xC8" +
                                      QByteArray::fromHex("01 02 2A 37 0C 40 07 02 33 50 FF")),
            1);
        QVERIFY(!QFile::exists(folder.filePath("display.wav")));
    }

    void anImageWithoutSamplesEndsWithTheHeader() {
        Bench bench;
        QCOMPARE(bench.exchange(QByteArray::fromHex("21 44 49 53 50 4C 41 59 50 00 79"), 1),
                 QList<QByteArray>{acknowledge(0)});
        // The size is sent low byte first: 10 02 00 is 0x000210 = 528, the directory alone, so the
        // download is over with this chunk.
        QCOMPARE(bench.exchange(QByteArray::fromHex("10 02 00") + QByteArray(528, '\0'), 1),
                 QList<QByteArray>{acknowledge(0)});
        QCOMPARE(bench.units.voice().image(UnitKind::Display).size(), 528);
        QCOMPARE(bench.exchange(statusRequest(), 1), QList<QByteArray>{acknowledge(0)});
    }

    void aDownloadWithABadSizeIsRefusedAndTheOldImageStays() {
        Bench bench;
        bench.exchange(QByteArray::fromHex("21 44 49 53 50 4C 41 59 50 00 79"), 1);
        bench.exchange(QByteArray::fromHex("10 02 00") + QByteArray(528, '\x11'), 1);
        bench.exchange(QByteArray::fromHex("21 44 49 53 50 4C 41 59 50 00 79"), 1);
        // 11 02 00 is 529, which is not a whole number of 528-byte pages.
        QCOMPARE(bench.exchange(QByteArray::fromHex("11 02 00") + QByteArray(528, '\0'), 1),
                 QList<QByteArray>{refusal});
        QCOMPARE(bench.units.voice().image(UnitKind::Display), QByteArray(528, '\x11'));
        // The refusal must also end the download, or this request would be taken for voice data.
        QCOMPARE(bench.exchange(statusRequest(), 1), QList<QByteArray>{acknowledge(0)});
    }

    void anAbandonedDownloadGivesTheLineBackToFrames() {
        Bench bench;
        bench.units.setQuietTime(20);
        bench.exchange(QByteArray::fromHex("21 50 52 49 4E 54 45 52 50 00 6B"), 1);
        // 103 of the 531 bytes of the first chunk; no reply is due, so receive() is called
        // directly.
        bench.units.receive(QByteArray::fromHex("30 06 00") + QByteArray(100, '\0'));
        QTest::qWait(80);
        QVERIFY(!bench.units.voice().downloading());
        QCOMPARE(bench.exchange(statusRequest(), 1), QList<QByteArray>{acknowledge(0)});
        QVERIFY(!bench.units.voice().hasImage(UnitKind::Printer));
    }

    // The server gives a download up between chunks ("Megszakítás", or no image file):
    // its next message is answered at once, not swallowed as voice data.
    void aMessageInsteadOfTheNextChunkEndsTheDownload_data() {
        QTest::addColumn<bool>("afterHeader");
        QTest::newRow("instead of the header") << false;
        QTest::newRow("instead of a page") << true;
    }
    void aMessageInsteadOfTheNextChunkEndsTheDownload() {
        QFETCH(bool, afterHeader);
        Bench bench;
        bench.exchange(QByteArray::fromHex("21 50 52 49 4E 54 45 52 50 00 6B"), 1);
        if (afterHeader)
            QCOMPARE(bench.exchange(QByteArray::fromHex("30 06 00") + QByteArray(528, '!'), 1),
                     QList<QByteArray>{acknowledge(0)});
        // The request comes just where a new chunk would begin and is a complete frame with a
        // valid checksum.
        QCOMPARE(bench.exchange(statusRequest(), 1), QList<QByteArray>{acknowledge(0)});
        QVERIFY(!bench.units.voice().downloading());
        QVERIFY(!bench.units.voice().hasImage(UnitKind::Printer));
        QVERIFY(bench.events.last().contains("abandoned"));
    }

    // A page that begins like a message but is none stays voice data.
    void aPageBeginningWithAnExclamationMarkIsVoiceData() {
        Bench bench;
        bench.exchange(QByteArray::fromHex("21 44 49 53 50 4C 41 59 50 00 79"), 1);
        bench.exchange(QByteArray::fromHex("20 04 00") + QByteArray(528, '\0'), 1);
        // The first ten bytes match a status request, but 0x55 stands where its checksum 0x68
        // would be, so no valid frame results. 10 + 518 bytes make up one full page.
        const QByteArray page = statusRequest().left(10) + QByteArray(518, '\x55');
        QCOMPARE(bench.exchange(page, 1), QList<QByteArray>{acknowledge(0)});
        QCOMPARE(bench.units.voice().image(UnitKind::Display), QByteArray(528, '\0') + page);
    }

    void aSilentUnitDoesNotAnswerNorAct() {
        Bench bench;
        bench.units.setMode(SimulatedUnits::Mode::Silent);
        bench.units.receive(statusRequest());
        bench.units.receive(busFrame("!PRINTERN", ticketPayload(" 17", '3', " 4", "\xFF\xFF")));
        QTest::qWait(50);
        QVERIFY(bench.sent.isEmpty());
        QVERIFY(bench.units.printer().tickets().isEmpty());

        bench.units.setMode(SimulatedUnits::Mode::Normal);
        // Exactly one reply: what came in during the silence is not answered afterwards.
        QCOMPARE(bench.exchange(statusRequest(), 1), QList<QByteArray>{acknowledge(0)});
    }

    void aRefusingUnitRefusesEverything() {
        Bench bench;
        bench.units.setMode(SimulatedUnits::Mode::RefuseAll);
        // Button 3, counted from 0; it waits in the printer while polls are refused.
        bench.units.pressButton(2);
        QCOMPARE(bench.exchange(statusRequest(), 1), QList<QByteArray>{refusal});
        QCOMPARE(bench.exchange(
                     busFrame("!PRINTERN", ticketPayload(" 17", '3', " 4", "\x2A\x37\xFF")), 1),
                 QList<QByteArray>{refusal});
        QCOMPARE(bench.exchange(QByteArray::fromHex("21 44 49 53 50 4C 41 59 50 00 79"), 1),
                 QList<QByteArray>{refusal});
        QVERIFY(!bench.units.voice().downloading());
        QVERIFY(bench.units.printer().tickets().isEmpty());
        // The press was not taken by a refused poll.
        bench.units.setMode(SimulatedUnits::Mode::Normal);
        QCOMPARE(bench.exchange(statusRequest(), 1), QList<QByteArray>{acknowledge(0xA0)});
    }
};

QTEST_GUILESS_MAIN(TestSimulatedUnits)
#include "tst_simulatedunits.moc"
