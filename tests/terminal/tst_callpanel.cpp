// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/scriptedprompts.h"
#include "terminal/callpanel.h"
#include "terminal/errorpanel.h"
#include "terminal/linkwatch.h"

#include <QtTest>

namespace {
// A call panel on an answering link whose requests are recorded instead of sent.
struct PanelFixture {
    // The link starts out open, because the panel sends nothing over a closed one.
    PanelFixture() { link.opened(); }
    ErrorPanel errorPanel;
    ScriptedPrompts prompts;
    LinkWatch link;
    QList<QByteArray> sent;
    int clerkindex = 0;
    // Declared last: it is built from errorPanel, prompts and link, and its callbacks use sent and
    // clerkindex.
    CallPanel panel{errorPanel, prompts, link,
                    [this](const QByteArray &message) { sent.append(message); },
                    [this] {
                        // Read at each call, so a test can set clerkindex after the panel is
                        // built.
                        return clerkindex;
                    }};
};
} // namespace

// Each test builds its own PanelFixture, so no ticket, link state or recorded message carries
// over. The tests feed status replies and key presses to the panel, then compare its texts, the
// messages in sent and the boxes in prompts.errors.
class TestCallPanel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keypadEditsNumberField_data();
    void keypadEditsNumberField();
    void commandsSendTheirMessages_data();
    void commandsSendTheirMessages();
    void statusZeroFillsDisplaysAndHidesPanel();
    void faultStatusShowsFlagsAndKeepsDisplays_data();
    void faultStatusShowsFlagsAndKeepsDisplays();
    void shortStatusFillsWhatIsThere();
    void transferSendsTheServiceTypedAndTheLastCall_data();
    void transferSendsTheServiceTypedAndTheLastCall();
    void commandsWaitForAnAnsweringServer();
    void takeTheServerMayNotHaveSeenIsNotShownAsDone();
};

void TestCallPanel::keypadEditsNumberField_data() {
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QByteArray>("keys");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("givennumber");
    QTest::addColumn<int>("errors");
    // givennumber starts at 42, so an unchanged value shows.
    QTest::newRow("0 then 5") << QByteArray("0") << QByteArray("5") << QByteArray("5") << 5 << 0;
    QTest::newRow("then 7") << QByteArray("0") << QByteArray("57") << QByteArray("57") << 57 << 0;
    QTest::newRow("then 3") << QByteArray("0") << QByteArray("573") << QByteArray("573") << 573
                            << 0;
    // The field keeps the last three characters: 5, 57, 573, then 5731 becomes 731.
    QTest::newRow("fourth digit pushes out the first")
        << QByteArray("0") << QByteArray("5731") << QByteArray("731") << 731 << 0;
    QTest::newRow("more than 3 digits")
        << QByteArray("999") << QByteArray("9") << QByteArray("999") << 999 << 0;
    // 1005 is cut to 005 and loses a single leading zero, which leaves 05 with the value 5. The
    // same rule turns 0 then 5 into 5.
    QTest::newRow("100 then 5 drops one zero")
        << QByteArray("100") << QByteArray("5") << QByteArray("05") << 5 << 0;
    QTest::newRow("0 then 0") << QByteArray("0") << QByteArray("0") << QByteArray("0") << 0 << 0;
    QTest::newRow("Jav. on 57") << QByteArray("57") << QByteArray("J") << QByteArray("5") << 5 << 0;
    QTest::newRow("Jav. on 5 keeps it")
        << QByteArray("5") << QByteArray("J") << QByteArray("5") << 5 << 0;
    QTest::newRow("CE") << QByteArray("573") << QByteArray("C") << QByteArray("0") << 0 << 0;
    // Leading blanks from a shown ticket are accepted: "  7" and 4 give " 74", read as 74.
    QTest::newRow("after a shown next ticket")
        << QByteArray("  7") << QByteArray("4") << QByteArray(" 74") << 74 << 0;
    // The refused text stays in the field, but givennumber keeps its last accepted value, 42.
    QTest::newRow("after no next ticket")
        << QByteArray("---") << QByteArray("5") << QByteArray("--5") << 42 << 1;
    // Each key is checked by itself, so --5 and then -51 bring one box each.
    QTest::newRow("and one more digit")
        << QByteArray("---") << QByteArray("51") << QByteArray("-51") << 42 << 2;
    QTest::newRow("CE mends a refused text")
        << QByteArray("---") << QByteArray("5C") << QByteArray("0") << 0 << 1;
}

// Types the keys one by one into a field preset by setNumberText(), since the checks and the error
// boxes come with each key and not at the end.
void TestCallPanel::keypadEditsNumberField() {
    QFETCH(QByteArray, start);
    QFETCH(QByteArray, keys);
    QFETCH(QByteArray, text);
    QFETCH(int, givennumber);
    QFETCH(int, errors);
    PanelFixture f;
    f.panel.givennumber = 42;
    f.panel.setNumberText(start);
    for (const char key : keys)
        f.panel.keycontrol(key);
    QCOMPARE(f.panel.numberText(), text);
    QCOMPARE(f.panel.givennumber, givennumber);
    QCOMPARE(f.prompts.errors.size(), errors);
    for (const QString &error : f.prompts.errors)
        QCOMPARE(error, QStringLiteral("Ügyfélszám csak egy 0-999 közötti szám lehet"));
    // Editing is local: no key press may send a message.
    QVERIFY(f.sent.isEmpty());
}

void TestCallPanel::commandsSendTheirMessages_data() {
    QTest::addColumn<int>("clerkindex");
    QTest::addColumn<QList<QByteArray>>("expected");
    // The messages stand in the order the test gives the commands: repeat, next, call given
    // number, repeat, delete. The first NR has no ticket after the counter because nothing has
    // been called by then.
    QTest::newRow("counter 0") << 0 << QList<QByteArray>{"NR0", "NN0", "NC012", "NR0  7", "ND0  7"};
    QTest::newRow("counter 3") << 3 << QList<QByteArray>{"NR3", "NN3", "NC312", "NR3  7", "ND3  7"};
    // An index of -1 goes out as 255, so the counter takes three characters here: NC25512 is
    // counter 255 and number 12.
    QTest::newRow("no counter") << -1
                                << QList<QByteArray>{"NR255", "NN255", "NC25512", "NR255  7",
                                                     "ND255  7"};
}

void TestCallPanel::commandsSendTheirMessages() {
    QFETCH(int, clerkindex);
    QFETCH(QList<QByteArray>, expected);
    PanelFixture f;
    f.clerkindex = clerkindex;
    // A reply is "ST", one status byte, three characters of next ticket and three of waiting
    // customers. The length 9 is given because the zero status byte would otherwise end the
    // string.
    f.panel.onStatusReply(QByteArray("ST\x00  7  2", 9));
    f.panel.keycontrol('1');
    f.panel.keycontrol('2');
    f.panel.repeatLastCall(); // nothing called yet
    f.panel.nextCustomer();
    QCOMPARE(f.panel.numberText(), QByteArray("  7"));
    QCOMPARE(f.panel.lastcalled, QByteArray("  7"));
    // The take changed the shown text but not the number typed before it, so NC below carries 12
    // while NR carries "  7".
    QCOMPARE(f.panel.givennumber, 12);
    f.panel.callGivenNumber(); // the number last accepted, not the one shown
    f.panel.repeatLastCall();
    f.panel.deleteNumber(); // the field's text unchanged
    QCOMPARE(f.sent, expected);
}

void TestCallPanel::statusZeroFillsDisplaysAndHidesPanel() {
    PanelFixture f;
    // Shown first, so that the reply with status 0 has a panel to hide.
    f.errorPanel.show(ErrorPanel::printerFaultCaption);
    f.panel.onStatusReply(QByteArray("ST\x00 17  4", 9));
    QCOMPARE(f.panel.nextTicketText(), QByteArray(" 17"));
    QCOMPARE(f.panel.waitingText(), QByteArray("  4"));
    QVERIFY(!f.errorPanel.isVisible());
}

void TestCallPanel::faultStatusShowsFlagsAndKeepsDisplays_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("flags");
    // Each set bit adds two letters and a blank, and the result is centred in 12 characters with
    // an odd blank going to the right. Status 1 gives "PE ", 3 characters, so 4 blanks go before
    // it and 5 after.
    QTest::newRow("paper out") << 1 << QByteArray("    PE      ");
    // 9 is 8 + 1: bit 0 gives PE and bit 3 gives CU.
    QTest::newRow("bits 0 and 3") << 9 << QByteArray("   PE CU    ");
    QTest::newRow("all four bits") << 15 << QByteArray("PE TH PO CU ");
    QTest::newRow("overheated, holder open") << 6 << QByteArray("   TH PO    ");
}

void TestCallPanel::faultStatusShowsFlagsAndKeepsDisplays() {
    QFETCH(int, status);
    QFETCH(QByteArray, flags);
    PanelFixture f;
    f.panel.onStatusReply(QByteArray("ST\x00 17  4", 9));
    // The fault reply carries other numbers, 20 and 9, so displays still at 17 and 4 show that it
    // did not refill them.
    f.panel.onStatusReply(QByteArray("ST") + char(status) + QByteArray(" 20  9"));
    QVERIFY(f.errorPanel.isVisible());
    QCOMPARE(f.errorPanel.caption(), QStringLiteral("NYOMTATÓ HIBA!"));
    QCOMPARE(f.errorPanel.flags(), flags);
    QCOMPARE(f.panel.nextTicketText(), QByteArray(" 17"));
    QCOMPARE(f.panel.waitingText(), QByteArray("  4"));
}

void TestCallPanel::shortStatusFillsWhatIsThere() {
    PanelFixture f;
    // Five bytes leave two characters for the next ticket and none for the waiting count; the
    // panel takes what there is, without a box.
    f.panel.onStatusReply(QByteArray("ST\x00 1", 5));
    QCOMPARE(f.panel.nextTicketText(), QByteArray(" 1"));
    QCOMPARE(f.panel.waitingText(), QByteArray());
    QVERIFY(f.prompts.errors.isEmpty());
}

void TestCallPanel::transferSendsTheServiceTypedAndTheLastCall_data() {
    QTest::addColumn<QByteArray>("keys"); // after CE, once ticket 7 was called
    QTest::addColumn<QList<QByteArray>>("sent");
    // NT, counter 1, service 2, then the ticket in three characters.
    QTest::newRow("service 2") << QByteArray("2") << QList<QByteArray>{"NT12  7"};
    QTest::newRow("service 8") << QByteArray("8") << QList<QByteArray>{"NT18  7"};
    // With no key after CE the field holds 0.
    QTest::newRow("0 is no service") << QByteArray("") << QList<QByteArray>{};
    // Together with the row for 8 this pins the upper limit of the service number.
    QTest::newRow("9 is no service") << QByteArray("9") << QList<QByteArray>{};
    QTest::newRow("12 is no service") << QByteArray("12") << QList<QByteArray>{};
}

// Covers both outcomes of a transfer: an accepted service sends one message and forgets the last
// call, a refused one sends nothing, shows one box and keeps the call.
void TestCallPanel::transferSendsTheServiceTypedAndTheLastCall() {
    QFETCH(QByteArray, keys);
    QFETCH(QList<QByteArray>, sent);
    PanelFixture f;
    f.clerkindex = 1;
    f.panel.onStatusReply(QByteArray("ST\x00  7  2", 9));
    f.panel.nextCustomer();
    // The take left "  7" in the field; without CE, typing 2 would make it 72.
    f.panel.keycontrol('C');
    for (const char key : keys)
        f.panel.keycontrol(key);
    // Drops the NN1 of the take, so only the transfer is compared.
    f.sent.clear();
    f.panel.transferLastCalled();
    QCOMPARE(f.sent, sent);
    QCOMPARE(f.prompts.errors,
             sent.isEmpty() ? QStringList{CallPanel::serviceErrorText} : QStringList{});
    // Once he is sent on, a repeat no longer calls him back here.
    f.sent.clear();
    f.panel.repeatLastCall();
    // An accepted transfer empties the last call, so NR goes out with the counter alone.
    QCOMPARE(f.sent, QList<QByteArray>{sent.isEmpty() ? "NR1  7" : "NR1"});
}

void TestCallPanel::commandsWaitForAnAnsweringServer() {
    PanelFixture f;
    // Gives the panel a ticket to take, so that only the link can be what holds the commands back.
    f.panel.onStatusReply(QByteArray("ST\x00  7  2", 9));
    f.link.closed();
    f.panel.nextCustomer();
    f.panel.callGivenNumber();
    f.panel.repeatLastCall();
    f.panel.deleteNumber();
    f.panel.transferLastCalled();
    QVERIFY(f.sent.isEmpty());
    // The field holds 0, which a transfer refuses with a box on an answering link. No box here
    // means the link is checked before the service number.
    QVERIFY(f.prompts.errors.isEmpty());
    QCOMPARE(f.panel.numberText(), QByteArray("0"));
    QCOMPARE(f.panel.lastcalled, QByteArray());

    // Connected, but the last replies are missing: the link is silent.
    f.link.opened();
    // Requests without a reply between them add up to silence, although the connection is open.
    for (int i = 0; i < LinkWatch::silentAfterRequests; ++i)
        f.link.requestSent();
    QVERIFY(f.link.isSilent());
    f.panel.nextCustomer();
    QVERIFY(f.sent.isEmpty());
    QCOMPARE(f.panel.numberText(), QByteArray("0"));

    // A single reply ends the silence. The takes refused before were not queued, so just one NN0
    // goes out.
    f.link.replyReceived();
    f.panel.nextCustomer();
    QCOMPARE(f.sent, QList<QByteArray>{"NN0"});
}

// Follows four takes or silences in one sequence; each stage relies on the tickets and unanswered
// requests left by the one before, so the steps cannot be reordered.
void TestCallPanel::takeTheServerMayNotHaveSeenIsNotShownAsDone() {
    PanelFixture f;
    // The fixture does not connect these two, and without it silence would leave the take on
    // display.
    QObject::connect(&f.link, &LinkWatch::fellSilent, &f.panel, &CallPanel::takeBackUnansweredTake);
    // Hands one reply to both objects, the link first, then the panel.
    const auto reply = [&f](const QByteArray &chunk) {
        f.link.replyReceived();
        f.panel.onStatusReply(chunk);
    };
    f.link.requestSent();
    reply(QByteArray("ST\x00  7  2", 9));

    // A take answered for stays done when the link falls silent later.
    f.panel.nextCustomer();
    // This request follows the take, so its reply confirms ticket 7, and the later silence must
    // not undo it.
    f.link.requestSent();
    reply(QByteArray("ST\x00  8  1", 9));
    for (int i = 0; i < LinkWatch::silentAfterRequests; ++i)
        f.link.requestSent();
    QVERIFY(f.link.isSilent());
    QCOMPARE(f.panel.numberText(), QByteArray("  7"));
    QCOMPARE(f.panel.lastcalled, QByteArray("  7"));

    // The late replies to the requests of the silence come; then a take sent just before
    // the next silence is taken back...
    for (int i = 0; i < LinkWatch::silentAfterRequests; ++i)
        reply(QByteArray("ST\x00  8  1", 9));
    QCOMPARE(f.panel.numberText(), QByteArray("  7"));
    // Takes ticket 8, the next one in the last reply; the silence below puts 7 back.
    f.panel.nextCustomer();
    for (int i = 0; i < LinkWatch::silentAfterRequests; ++i)
        f.link.requestSent();
    QCOMPARE(f.panel.numberText(), QByteArray("  7"));
    QCOMPARE(f.panel.lastcalled, QByteArray("  7"));
    // ...and shown again once a reply to a later request shows the server has it.
    reply(QByteArray("ST\x00  9  0", 9));
    QCOMPARE(f.panel.numberText(), QByteArray("  8"));
    QCOMPARE(f.panel.lastcalled, QByteArray("  8"));

    // A take lost with its connection stays taken back.
    f.panel.nextCustomer();
    QCOMPARE(f.panel.numberText(), QByteArray("  9"));
    f.link.closed();
    // Ends the wait for the lost take: 9 goes and 8, which was confirmed, returns.
    f.panel.connectionEnded();
    QCOMPARE(f.panel.numberText(), QByteArray("  8"));
    QCOMPARE(f.panel.lastcalled, QByteArray("  8"));
    f.link.opened();
    f.link.requestSent();
    // A reply on the new connection confirms nothing about a take sent on the old one, and it
    // still names 9 as the next ticket.
    reply(QByteArray("ST\x00  9  0", 9));
    QCOMPARE(f.panel.numberText(), QByteArray("  8"));
}

// No GUI application is needed, as the panels are read through their texts and states.
QTEST_GUILESS_MAIN(TestCallPanel)
#include "tst_callpanel.moc"
