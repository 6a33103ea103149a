// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/bus/devicemessages.h"
#include "server/core/serversettings.h"
#include "server/core/texttables.h"
#include "support/scriptedprompts.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QtTest>
#include <stdexcept>

namespace {

// The checksum by its definition: all bytes of the frame and the checksum add up to 0.
QByteArray onTheWire(const QByteArray &frame) {
    // Bytes are added as quint8 because plain char may be signed, and a byte such as 0xFF would
    // then count as -1. For the status request the ten bytes add up to 664, 664 % 256 is 152, and
    // the checksum is 256 - 152 = 104, or 0x68.
    int sum = 0;
    for (const char byte : frame)
        sum += quint8(byte);
    // The outer remainder turns 256 into 0 for a frame whose sum is already a multiple of 256.
    return frame + char((256 - sum % 256) % 256);
}

// A fixed moment keeps the expected ticket text independent of the clock.
const QDateTime testMoment(QDate(2010, 9, 20), QTime(20, 12));

} // namespace

// Each _data method fills the table for the test of the same name, which then runs once per row.
// Expected frames are either written out in full or closed by onTheWire(), so withChecksum() is
// checked against separate arithmetic.
class TestDeviceMessages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void buildsFrames_data();
    void buildsFrames();
    void buildsIssuedTicket_data();
    void buildsIssuedTicket();
    void makesTextLines_data();
    void makesTextLines();
    void formatsDateAndTime();
    void refusesPayloadOver255Bytes();
    void readsPrinterStatus_data();
    void readsPrinterStatus();
};

// The length byte after the nine header characters counts the payload alone, not the header or the
// checksum. A message without a payload carries 0 there.
void TestDeviceMessages::buildsFrames_data() {
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("status request") << withChecksum(statusRequestMessage())
                                    << QByteArray::fromHex("21 50 52 49 4E 54 45 52 53 00 68");
    // The explicit size 11 is needed because the array holds a zero byte. Without it QByteArray
    // would stop at that zero and lose the checksum.
    QTest::newRow("display download start")
        << withChecksum(displayDownloadStartMessage()) << QByteArray("!DISPLAYP\x00\x79", 11);
    QTest::newRow("printer download start")
        << withChecksum(printerDownloadStartMessage()) << QByteArray("!PRINTERP\x00\x6B", 11);
    // The ticket is padded with blanks to three characters and counter index 2 goes out as the
    // digit 3. The payload is four characters, the volume byte and eleven voice bytes, 16 in all,
    // hence 0x10.
    QTest::newRow("call of ticket 42 at counter index 2")
        << withChecksum(displayCallMessage(42, 2, 0xFF))
        << onTheWire(QByteArray("!DISPLAYN\x10 423\xFF") +
                     QByteArray::fromHex("01 02 24 32 0C 40 07 02 33 50 FF"));
    // A one-digit ticket gets two blanks in front and one voice byte fewer than ticket 42, so the
    // length drops to 0x0F. The volume byte is the third argument, passed on unchanged.
    QTest::newRow("call of ticket 7 at counter index 0")
        << withChecksum(displayCallMessage(7, 0, 0x80))
        << onTheWire(QByteArray("!DISPLAYN\x0F  71\x80") +
                     QByteArray::fromHex("01 02 37 0C 40 07 03 31 50 FF"));
    // This overload takes the texts as typed, so "042" keeps its zero where the numeric overload
    // pads with blanks. The literal is split after \x08 because a hex escape would otherwise
    // swallow the digits that follow.
    QTest::newRow("test panel call keeps typed fields")
        << withChecksum(displayCallMessage("042", "3", 0xFF, QByteArray::fromHex("1F 1F FF")))
        << onTheWire(QByteArray("!DISPLAYN\x08"
                                "0423\xFF\x1F\x1F\xFF"));
    // The last two numbers go out as one byte each: 255 is FF and 140 is 8C. With the four digits
    // that makes a payload of 6.
    QTest::newRow("paper cut") << withChecksum(paperCutMessage("042", "3", 255, 140))
                               << onTheWire(QByteArray("!PRINTERC\x06"
                                                       "0423\xFF\x8C"));
}

void TestDeviceMessages::buildsFrames() {
    QFETCH(QByteArray, wire);
    QFETCH(QByteArray, expected);
    // Comparing hex text makes a failure print readable bytes, even for zeros and values above
    // 127.
    QCOMPARE(wire.toHex(' '), expected.toHex(' '));
}

// The queued value packs two numbers: the ticket in the low 16 bits and the waiting count above
// them. Ticket 7 with 3 waiting is 3 * 65536 + 7 = 196615.
void TestDeviceMessages::buildsIssuedTicket_data() {
    QTest::addColumn<quint32>("queued");
    QTest::addColumn<QByteArray>("ticket");
    QTest::addColumn<QByteArray>("waiting");
    QTest::addColumn<QByteArray>("announcement");
    QTest::newRow("ticket 7, 3 waiting") << quint32(3 << 16 | 7) << QByteArray("  7")
                                         << QByteArray(" 3") << QByteArray::fromHex("37 FF");
    // The waiting field is padded to two characters but grows to three for 100, the largest count
    // printed. The row below shows 101 replaced by two dashes.
    QTest::newRow("100 waiting takes three characters")
        << quint32(100 << 16 | 15) << QByteArray(" 15") << QByteArray("100")
        << QByteArray::fromHex("2A 35 FF");
    QTest::newRow("101 waiting") << quint32(101 << 16 | 999) << QByteArray("999")
                                 << QByteArray("--") << QByteArray::fromHex("19 29 39 FF");
    // The low half is 65535 here, which is no ticket number, so both fields turn into question
    // marks and the announcement changes to a fixed sequence.
    QTest::newRow("full queue") << quint32(0xFFFF) << QByteArray("???") << QByteArray("??")
                                << QByteArray::fromHex("1F 2F 3F FF");
    // 1001 is past the last valid ticket, so its waiting count of 4 is not printed either. The
    // result equals that of a full queue.
    QTest::newRow("ticket over 1000") << quint32(4 << 16 | 1001) << QByteArray("???")
                                      << QByteArray("??") << QByteArray::fromHex("1F 2F 3F FF");
    // 1000 is still valid and takes four characters, which makes the ticket field one byte longer
    // and moves everything after it.
    QTest::newRow("ticket 1000") << quint32(1000) << QByteArray("1000") << QByteArray(" 0")
                                 << QByteArray::fromHex("11 04 FF");
}

void TestDeviceMessages::buildsIssuedTicket() {
    QFETCH(quint32, queued);
    QFETCH(QByteArray, ticket);
    QFETCH(QByteArray, waiting);
    QFETCH(QByteArray, announcement);

    // A fresh folder for each row keeps stored settings and texts of other runs out of the ticket.
    QTemporaryDir dir;
    ServerSettings settings(dir.path());
    settings.setPrnVolumePosition(0);
    settings.setCutTimePosition(80);
    ScriptedPrompts prompts;
    TextTables texts(settings, prompts);
    // The three header cells cover an empty line, one of exactly 20 characters and one of 25 that
    // must be cut.
    texts.headerGrid.setCell(0, 0, "");
    texts.headerGrid.setCell(0, 1, "ABCDEFGHIJKLMNOPQRST");
    texts.headerGrid.setCell(0, 2, "ABCDEFGHIJKLMNOPQRSTUVWXY");
    texts.buttonGrid.setCell(1, 2, "P\xE9nzt\xE1r"); // button index 1, Windows-1250
    texts.buttonGrid.setCell(2, 2, "Befizet\xE9s");

    // The order is ticket, counter digit, volume, cut time, five lines of 20, date and time,
    // waiting count, announcement. Volume position 0 gives FF and cut position 80 gives 8C. For
    // ticket 7 the size is 3 + 3 + 100 + 18 + 2 + 2 = 128.
    const QByteArray payload = ticket + "2\xFF\x8C" + QByteArray(20, ' ') + "ABCDEFGHIJKLMNOPQRST" +
                               "ABCDEFGHIJKLMNOPQRST" + "      P\xE9nzt\xE1r       " +
                               "     Befizet\xE9s      " + "2010-09-20   20:12" + waiting +
                               announcement;
    // Button index 1 selects the texts set at second coordinate 2 and prints as counter digit 2.
    const QByteArray frame =
        ticketMessage(issuedTicketLayout(1, queued, testMoment, settings, texts));
    QCOMPARE(frame.toHex(' '), (ticketPrintHeader + char(payload.size()) + payload).toHex(' '));
    // ticketMessage() returns the frame without a checksum; withChecksum() has to append it.
    QCOMPARE(withChecksum(frame), onTheWire(frame));
}

void TestDeviceMessages::makesTextLines_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("empty") << QByteArray() << QByteArray(20, ' ');
    // The 18 spare places are halved into 9 on each side.
    QTest::newRow("short, centred")
        << QByteArray("PE") << QByteArray(9, ' ') + "PE" + QByteArray(9, ' ');
    // With an odd number of spare places the extra blank goes to the right, so the text itself
    // stays at the left edge here.
    QTest::newRow("19 characters")
        << QByteArray("ABCDEFGHIJKLMNOPQRS") << QByteArray("ABCDEFGHIJKLMNOPQRS ");
    QTest::newRow("20 characters")
        << QByteArray("ABCDEFGHIJKLMNOPQRST") << QByteArray("ABCDEFGHIJKLMNOPQRST");
    QTest::newRow("25 characters cut")
        << QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXY") << QByteArray("ABCDEFGHIJKLMNOPQRST");
}

void TestDeviceMessages::makesTextLines() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, line);
    QCOMPARE(textLine(text), line);
}

void TestDeviceMessages::formatsDateAndTime() {
    QCOMPARE(dateTimeField(testMoment), QByteArray("2010-09-20   20:12"));
    // Month, day and hour are padded with zeros, and the 59 seconds are dropped without rounding
    // the minute up.
    QCOMPARE(dateTimeField(QDateTime(QDate(2024, 1, 5), QTime(7, 3, 59))),
             QByteArray("2024-01-05   07:03"));
}

void TestDeviceMessages::refusesPayloadOver255Bytes() {
    // 265 is 9 header bytes, 1 length byte and 255 payload bytes, with no checksum yet. A payload
    // of 256 no longer fits the single length byte and must throw instead of wrapping to 0.
    QCOMPARE(frameOf(statusRequestHeader, QByteArray(255, 'x')).size(), 265);
    QVERIFY_THROWS_EXCEPTION(std::length_error, frameOf(statusRequestHeader, QByteArray(256, 'x')));
}

void TestDeviceMessages::readsPrinterStatus_data() {
    QTest::addColumn<int>("databyte");
    QTest::addColumn<bool>("pressed");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("prnstatus");
    // Bit 7 tells that a button is pressed, bits 4 to 6 hold its index and the low four bits are
    // the printer's state. 0x9A is 1001 1010, so the index is 1, which is button 2, and the state
    // is 0x0A.
    QTest::newRow("button 2, overheated, cutter jammed") << 0x9A << true << 1 << 0x0A;
    QTest::newRow("paper out, holder open") << 0x05 << false << 0 << 0x05;
    QTest::newRow("button 8") << 0xF0 << true << 7 << 0x00;
}

void TestDeviceMessages::readsPrinterStatus() {
    QFETCH(int, databyte);
    QFETCH(bool, pressed);
    QFETCH(int, button);
    QFETCH(int, prnstatus);
    const PrinterStatus status = readPrinterStatus(quint8(databyte));
    QCOMPARE(status.buttonPressed, pressed);
    // The index has a meaning only while a button is pressed, so the 0 in the row without one is
    // not compared.
    if (pressed)
        QCOMPARE(status.buttonIndex, button);
    QCOMPARE(int(status.prnstatus), prnstatus);
}

QTEST_GUILESS_MAIN(TestDeviceMessages)
#include "tst_devicemessages.moc"
