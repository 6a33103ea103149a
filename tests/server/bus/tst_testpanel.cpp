// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/bus/maskeddigits.h"
#include "server/bus/testpanel.h"
#include "server/bus/voicedata.h"
#include "server/server.h"
#include "support/scriptedprompts.h"
#include "support/server/serverwithfakes.h"

#include <QTemporaryDir>
#include <QtTest>

// The service test panel's messages: the voice codes typed into the cells, the digits of
// the masked edits and the four buttons' frames on the line.
class TestTestPanel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsVoiceCells_data();
    void readsVoiceCells();
    void keepsOnlyTypedDigits_data();
    void keepsOnlyTypedDigits();
    void buttonSendsItsFrame_data();
    void buttonSendsItsFrame();
    void incompleteFieldSendsNothing_data();
    void incompleteFieldSendsNothing();
    void closedPortSendsNothing();
    void clicksWhileTheLineIsTakenGoOutInTurn();
};

namespace {

// A server whose bars and texts are set for the test ticket; the port opens as COM1.
struct Bench : ServerWithFakes {
    // The base and the panel are built before this body runs, so the panel must pick up these
    // values when a button is clicked. The frames expected below contain them.
    Bench() {
        server.settings.setComportindex(0);
        server.settings.setDpyVolumePosition(55); // 200
        server.settings.setPrnVolumePosition(0);  // 255
        server.settings.setCutTimePosition(80);   // 140
        TextTables &texts = server.texts;
        // The three header lines cover a short text, an empty one and one of 25 letters. On the
        // ticket they become 20 characters each: centred, all blanks, and cut after T.
        texts.headerGrid.setCell(0, 0, "ABCD");
        texts.headerGrid.setCell(0, 1, "");
        texts.headerGrid.setCell(0, 2, "ABCDEFGHIJKLMNOPQRSTUVWXY");
        // This text belongs to another button and must not show up on the ticket. Entry button 2
        // counts from 0 and takes its two lines from index 3 of the grid.
        texts.buttonGrid.setCell(1, 1, "first button");
        texts.buttonGrid.setCell(1, 3, "P\xE9nzt\xE1r1"); // "Pénztár1" in Windows-1250
        texts.buttonGrid.setCell(2, 3, "Kassza");
    }
    TestPanel panel{server.bus, server.settings, server.texts, server.prompts};

    // Turns the button number of a data row into the panel's handler. Button 5 takes no entries. A
    // number without a handler falls through to QFAIL, so a mistyped row fails instead of passing
    // unnoticed.
    void click(int button, const TestPanelEntries &entries) {
        switch (button) {
        case 3:
            return panel.Button3Click(entries);
        case 4:
            return panel.Button4Click(entries);
        case 5:
            return panel.Button5Click();
        case 6:
            return panel.Button6Click(entries);
        }
        QFAIL("no such button");
    }
};

// The defaults suit tests that don't look at voice codes or button texts: no cells, and the first
// button.
TestPanelEntries typed(const QString &client, const QString &clerk, const QString &waiting,
                       const QStringList &voiceCells = {}, int button = 0) {
    TestPanelEntries entries;
    entries.client = client;
    entries.clerk = clerk;
    entries.waiting = waiting;
    entries.voiceCells = voiceCells;
    entries.button = button;
    return entries;
}

} // namespace

// Each valid cell gives one byte, and a closing FF follows the last. Cells that are no number are
// left out without a placeholder, so the result is shorter than the list.
void TestTestPanel::readsVoiceCells_data() {
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<QByteArray>("expected");
    // $1F and 31 are the same value in two notations, hence 1F twice. The empty cell and the
    // letters add nothing before the FF.
    QTest::newRow("hex, decimal, empty and letters")
        << QStringList{"$1F", "31", "", "abc"} << QByteArray::fromHex("1F 1F FF");
    // The low 8 bits of -1 are FF, the same byte as the closing one, so the result has two of
    // them.
    QTest::newRow("minus one") << QStringList{"-1"} << QByteArray::fromHex("FF FF");
    // 300 is 0x12C, of which 2C remains. In the next row -300 ends in the bits D4, since 256 - 44
    // is 212.
    QTest::newRow("low 8 bits of 300") << QStringList{"300"} << QByteArray::fromHex("2C FF");
    QTest::newRow("low 8 bits of -300") << QStringList{"-300"} << QByteArray::fromHex("D4 FF");
    QTest::newRow("0x read as $") << QStringList{"0x10", "0X1f"} << QByteArray::fromHex("10 1F FF");
    QTest::newRow("lower-case hex digits") << QStringList{"$ff"} << QByteArray::fromHex("FF FF");
    QTest::newRow("plus sign and blanks in front")
        << QStringList{"+5", "  7", " $0A"} << QByteArray::fromHex("05 07 0A FF");
    // 4294967297 is 2 to the 32nd plus 1, so its low byte is 01. Such numbers must be reduced and
    // not refused as too large.
    QTest::newRow("a number wider than 32 bits")
        << QStringList{"4294967297", "$123456789A"} << QByteArray::fromHex("01 9A FF");
    // Nine bad forms stand before one good cell, and only the 5 comes through. Blanks are accepted
    // in front of a number but not behind it or after the sign, and a sign can't precede $.
    QTest::newRow("invalid cells leave no gap")
        << QStringList{"7 ", "$", "-", "1A", "$1G", "0x", "- 1", "1.0", "-$10", "5"}
        << QByteArray::fromHex("05 FF");
    QTest::newRow("all 32 cells empty") << QStringList(32, QString()) << QByteArray::fromHex("FF");
    // A full list still gets its closing byte: 32 codes and FF make 33 bytes.
    QTest::newRow("all 32 cells filled")
        << QStringList(32, QStringLiteral("1")) << QByteArray(32, '\x01') + '\xFF';
}

void TestTestPanel::readsVoiceCells() {
    QFETCH(QStringList, cells);
    QFETCH(QByteArray, expected);
    QCOMPARE(getvoicedata(cells).toHex(' '), expected.toHex(' '));
}

// A field counts only if the digits found are exactly as many as its width. "0_2" holds two digits
// for a width of 3 and is refused, "1 2-3" holds three and gives 123, and a surplus digit refuses
// the field instead of being cut off.
void TestTestPanel::keepsOnlyTypedDigits_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<QByteArray>("digits");
    QTest::newRow("leading zero kept") << "042" << 3 << true << QByteArray("042");
    QTest::newRow("untyped positions shown") << "0_2" << 3 << false << QByteArray();
    QTest::newRow("untyped positions dropped") << "02" << 3 << false << QByteArray();
    QTest::newRow("empty") << "" << 1 << false << QByteArray();
    QTest::newRow("too many") << "123" << 2 << false << QByteArray();
    QTest::newRow("other characters dropped") << "1 2-3" << 3 << true << QByteArray("123");
}

void TestTestPanel::keepsOnlyTypedDigits() {
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(bool, complete);
    QFETCH(QByteArray, digits);
    const std::optional<QByteArray> field = maskedDigits(text, width);
    QCOMPARE(field.has_value(), complete);
    // Refused fields have no value to compare, and dereferencing an empty optional is undefined
    // behaviour.
    if (complete)
        QCOMPARE(*field, digits);
}

// A frame is a nine-character head, a length byte, the data and a closing byte that makes the sum
// of all bytes a multiple of 256. For the display row the length is 8: four digits, the volume and
// 1F 1F FF. The bytes before the last add up to 0x55B, and A5 makes 0x600.
void TestTestPanel::buttonSendsItsFrame_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<int>("msgtype");
    // Display volume position 55 gives 200 (C8); printer volume position 0 gives 255;
    // cut position 80 gives 140 (8C).
    QTest::newRow("Küldés DPY keeps the leading zero") << 3
                                                       << QByteArray("!DISPLAYN\x08"
                                                                     "0423\xC8\x1F\x1F\xFF\xA5")
                                                       << 3;
    // The length 0x80 is 128: four digits, volume and cut time make 6, five lines of 20 make 100,
    // the date and time 18, the waiting count 2 and the voice codes 10 FF another 2. The string is
    // split after \x80 because a hex escape would swallow the digits that follow.
    QTest::newRow("Küldés PRN with the third button's texts")
        << 4
        << QByteArray("!PRINTERN\x80"
                      "0423\xFF\x8C"
                      "        ABCD        "
                      "                    "
                      "ABCDEFGHIJKLMNOPQRST"
                      "      P\xE9nzt\xE1r1      "
                      "       Kassza       "
                      "2010-09-20   20:12"
                      "05\x10\xFF\xBC")
        << 4;
    // The status request carries no data, so its length byte is 0. It needs nothing from the
    // entries either.
    QTest::newRow("Status lekérés")
        << 5 << QByteArray::fromHex("21 50 52 49 4E 54 45 52 53 00 68") << 4;
    // The cut sends the head of a ticket without its texts: the digits 0423, volume FF and cut
    // time 8C, six bytes in all.
    QTest::newRow("Vágás") << 6
                           << QByteArray("!PRINTERC\x06"
                                         "0423\xFF\x8C\x1E")
                           << 4;
}

void TestTestPanel::buttonSendsItsFrame() {
    QFETCH(int, button);
    QFETCH(QByteArray, wire);
    QFETCH(int, msgtype);
    Bench bench;
    // The ticket and the display get different cells, so each frame shows that it took the codes
    // of its own click.
    const QStringList voiceCells =
        button == 4 ? QStringList{"", "$10"} : QStringList{"$1F", "31", "", "abc"};
    // Client 042 and clerk 3 run together as 0423 in the frame. The leading zero survives because
    // the fields are passed on as digits and not as numbers.
    bench.click(button, typed("042", "3", "05", voiceCells, 2));
    QCOMPARE(bench.port.written.toHex(' '), wire.toHex(' '));
    QCOMPARE(bench.port.writeCalls, wire.size()); // one write per byte
    QCOMPARE(bench.server.bus.kind(), MessageKind(msgtype));
    // The fake gives no answer here, so the line stays taken and the reply timer runs after the
    // last byte.
    QCOMPARE(bench.server.bus.state(), BusTransactions::LineState::AwaitingReply);
    QVERIFY(bench.server.bus.Timer2.isActive());
    QVERIFY(bench.prompts.errors.isEmpty());
}

// Every row spoils one field only: the client number needs three digits, the waiting count two and
// the clerk number one. A waiting count of "5" is therefore incomplete, not a short way of writing
// 05.
void TestTestPanel::incompleteFieldSendsNothing_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("client");
    QTest::addColumn<QString>("clerk");
    QTest::addColumn<QString>("waiting");
    QTest::newRow("Küldés DPY, client number half typed") << 3 << "0_2"
                                                          << "3"
                                                          << "05";
    QTest::newRow("Küldés PRN, waiting count half typed") << 4 << "042"
                                                          << "3"
                                                          << "5";
    QTest::newRow("Vágás, clerk number empty") << 6 << "042"
                                               << ""
                                               << "05";
}

void TestTestPanel::incompleteFieldSendsNothing() {
    QFETCH(int, button);
    QFETCH(QString, client);
    QFETCH(QString, clerk);
    QFETCH(QString, waiting);
    Bench bench;
    bench.click(button, typed(client, clerk, waiting));
    QCOMPARE(bench.prompts.errors, QStringList{"Invalid input value."});
    // The entries are checked before the bus is involved: the port sees no call at all, not even
    // an opening, and no message is left to be sent later.
    QVERIFY(bench.port.calls.isEmpty());
    QVERIFY(bench.port.written.isEmpty());
    QCOMPARE(bench.server.bus.kind(), MessageKind::None);
    QVERIFY(bench.server.bus.lineFree());
}

void TestTestPanel::closedPortSendsNothing() {
    Bench bench;
    // Index -1 undoes the choice made by Bench. Button 5 is clicked because it needs no entries,
    // which leaves the missing port as the only reason to refuse.
    bench.server.settings.setComportindex(-1);
    bench.click(5, typed("042", "3", "05"));
    QCOMPARE(bench.prompts.errors, QStringList{"Nincs kiválasztva soros-PORT!"});
    QVERIFY(bench.port.written.isEmpty());
    // The refused message must not stay behind as the current one, or the line would count as
    // taken with no reply to free it.
    QCOMPARE(bench.server.bus.kind(), MessageKind::None);
    QVERIFY(bench.server.bus.lineFree());
    QVERIFY(!bench.server.bus.Timer2.isActive());
}

// Every click is sent: a second and a third made before the first was answered go out
// after it, in their order.
void TestTestPanel::clicksWhileTheLineIsTakenGoOutInTurn() {
    Bench bench;
    bench.click(5, typed("042", "3", "05"));
    bench.click(6, typed("042", "3", "05"));
    bench.click(5, typed("042", "3", "05"));
    QVERIFY(bench.port.written.startsWith("!PRINTERS"));
    // The first click is already on the line, so only the other two are waiting.
    QCOMPARE(bench.server.bus.waiting(MessageKind::PrinterCommand), 2);
    QByteArrayList sent;
    for (int answer = 0; answer < 3; ++answer) {
        sent << bench.port.written.left(9);
        // The buffer is emptied before the answer is delivered, because the answer makes the bus
        // write the next frame at once. Clearing afterwards would throw that frame away.
        bench.port.written.clear();
        // The length 10 is given because the reply ends in a zero byte, at which a plain C string
        // would stop and lose the status.
        bench.port.deliver(QByteArray("!CENTRAL*\x00", 10));
    }
    QCOMPARE(sent, (QByteArrayList{"!PRINTERS", "!PRINTERC", "!PRINTERS"}));
    // The third answer finds nothing waiting, so no further frame is written and the line becomes
    // free.
    QVERIFY(bench.port.written.isEmpty());
    QVERIFY(bench.server.bus.lineFree());
    QVERIFY(bench.prompts.errors.isEmpty());
}

QTEST_GUILESS_MAIN(TestTestPanel)
#include "tst_testpanel.moc"
