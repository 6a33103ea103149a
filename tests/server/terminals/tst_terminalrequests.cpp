// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/codepage.h"
#include "server/server.h"
#include "server/terminals/terminalrequests.h"
#include "support/scriptedprompts.h"
#include "support/server/serverwithfakes.h"

#include <QTemporaryDir>
#include <QtTest>

// What each terminal request does on the server and what it answers, and the liveness
// marks the status requests keep up.
class TestTerminalRequests : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void requests_data();
    void requests();
    void coalescedChunksActOnEachRequestInOrder_data();
    void coalescedChunksActOnEachRequestInOrder();
    void routedCounters_data();
    void routedCounters();
    void thousandWaitingGivesAFourCharacterField();
    void livenessMarkLapsesTwentyTicksAfterLastStatusRequest();
};

namespace {
using Calls = QMap<int, int>; // ticket -> counter index expected afterwards (255: free)

// Queue 0 holds ticket 1, queue 3 tickets 2 and 3; ticket 12 is being called for
// counter 5 and ticket 5 for counter 6, each with 2 announcements left; the printer
// reports paper out and holder open.
struct Fixture : ServerWithFakes {
    // The printer status is passed as a function, not a value, so the 0x05 set further down in
    // this body, after requests was built, still reaches the replies.
    Fixture()
        : requests(server.queues, server.texts, server.terminals.liveness,
                   [this] { return server.cycle.prnstatus; }) {
        // Position 4 corresponds to 2 announcements, the remaining count that requests() expects
        // of each newly made call.
        server.settings.setRepeatPosition(6 - 2);
        // Ticket numbers run on across the queues, so the order of these three calls decides that
        // queue 0 gets ticket 1 and queue 3 gets 2 and 3. The rows below name tickets by these
        // numbers.
        server.queues.setinfifo(0);
        server.queues.setinfifo(3);
        server.queues.setinfifo(3);
        server.queues.armCall(12, 5);
        server.queues.armCall(5, 6);
        server.cycle.prnstatus = 0x05;
        // Column 1 holds the counter names and column 2, read in the tests below, the liveness
        // marks. Row 2 is the counter with index 2.
        server.texts.namesGrid.setCell(1, 2, toCodepage(QStringLiteral("Pénztár")));
    }
    TerminalRequests requests;
};
} // namespace

void TestTerminalRequests::requests_data() {
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<QByteArray>("reply"); // empty: none
    QTest::addColumn<Calls>("calls");      // call table entries that change
    QTest::addColumn<int>("takenFrom");    // queue whose head was taken, -1 none
    QTest::addColumn<int>("markedRow");    // liveness mark set to "A", -1 none

    const Calls none;
    // The reply is "ST", the printer status byte, the ticket at the head of the queue and the
    // number waiting, the last two padded to three characters. Queue 0 holds only ticket 1, hence
    // "  1  1".
    QTest::newRow("RS counter 0") << QByteArray("RS0") << QByteArray("ST\x05  1  1") << none << -1
                                  << 0;
    QTest::newRow("RS counter 3") << QByteArray("RS3") << QByteArray("ST\x05  2  2") << none << -1
                                  << 3;
    QTest::newRow("RS on an empty queue")
        << QByteArray("RS1") << QByteArray("ST\x05---  0") << none << -1 << 1;
    QTest::newRow("RS counter 8 is ignored")
        << QByteArray("RS8") << QByteArray() << none << -1 << -1;
    QTest::newRow("RS counter 9 is ignored")
        << QByteArray("RS9") << QByteArray() << none << -1 << -1;
    // Only the first digit after the code is read: "255" gives counter 2 and the rest is ignored.
    QTest::newRow("RS without a counter (255) asks for counter 2")
        << QByteArray("RS255") << QByteArray("ST\x05---  0") << none << -1 << 2;
    // RT takes its counter as a raw byte, not as a digit, and the reply repeats that byte before
    // the name.
    QTest::newRow("RT byte 2 names counter 3")
        << QByteArray("RT\x02") << QByteArray("TB\x02P\xE9nzt\xE1r") << none << -1 << -1;
    QTest::newRow("RT byte 9 gets no name")
        << QByteArray("RT\x09") << QByteArray("TB\x09") << none << -1 << -1;
    QTest::newRow("RT byte 1 with an empty name")
        << QByteArray("RT\x01") << QByteArray("TB\x01") << none << -1 << -1;
    QTest::newRow("NN counter 3 takes ticket 2")
        << QByteArray("NN3") << QByteArray() << Calls{{2, 3}} << 3 << -1;
    // A take wraps the counter digit at 8, so 8 becomes 0, whereas a status request for counter 8
    // is dropped.
    QTest::newRow("NN counter 8 is counter 0")
        << QByteArray("NN8") << QByteArray() << Calls{{1, 0}} << 0 << -1;
    QTest::newRow("NN on an empty queue changes nothing")
        << QByteArray("NN1") << QByteArray() << none << -1 << -1;
    QTest::newRow("NC with 1 digit")
        << QByteArray("NC07") << QByteArray() << Calls{{7, 0}} << -1 << -1;
    QTest::newRow("NC with 3 digits")
        << QByteArray("NC0123") << QByteArray() << Calls{{123, 0}} << -1 << -1;
    QTest::newRow("NC counter 9 is counter 1")
        << QByteArray("NC97") << QByteArray() << Calls{{7, 1}} << -1 << -1;
    // After the counter digit at most three digits are read as the ticket: "25512" is counter 2
    // and ticket 551, and the final 2 is left over.
    QTest::newRow("NC without a counter reads ticket 551 at counter 2")
        << QByteArray("NC25512") << QByteArray() << Calls{{551, 2}} << -1 << -1;
    QTest::newRow("NC overwrites a call in use")
        << QByteArray("NC312") << QByteArray() << Calls{{12, 3}} << -1 << -1;
    QTest::newRow("NC with a sign below 0 is ignored")
        << QByteArray("NC0-5") << QByteArray() << none << -1 << -1;
    QTest::newRow("NR with two spaces and 7")
        << QByteArray("NR3  7") << QByteArray() << Calls{{7, 3}} << -1 << -1;
    QTest::newRow("NR with nothing called yet is ignored")
        << QByteArray("NR3") << QByteArray() << none << -1 << -1;
    QTest::newRow("NR after an empty queue (---) is ignored")
        << QByteArray("NR3---") << QByteArray() << none << -1 << -1;
    // The first digit is a counter, 0 here, but the ticket alone decides which call ends: ticket 5
    // is freed although it was called for counter 6.
    QTest::newRow("ND with 05 frees ticket 5 of counter 6")
        << QByteArray("ND005") << QByteArray() << Calls{{5, 255}} << -1 << -1;
    QTest::newRow("ND frees a ticket of another counter")
        << QByteArray("ND012") << QByteArray() << Calls{{12, 255}} << -1 << -1;
    QTest::newRow("ND without a digit is ignored")
        << QByteArray("ND0") << QByteArray() << none << -1 << -1;
    QTest::newRow("chunk shorter than 3 bytes")
        << QByteArray("RS") << QByteArray() << none << -1 << -1;
    QTest::newRow("unknown code") << QByteArray("XY3") << QByteArray() << none << -1 << -1;
    QTest::newRow("the code is case-sensitive")
        << QByteArray("rs3") << QByteArray() << none << -1 << -1;
}

void TestTerminalRequests::requests() {
    QFETCH(QByteArray, chunk);
    QFETCH(QByteArray, reply);
    QFETCH(Calls, calls);
    QFETCH(int, takenFrom);
    QFETCH(int, markedRow);
    Fixture f;
    Queues &queues = f.server.queues;
    // The whole call table and every queue's status are copied before the request, so that a
    // change to an entry the row does not name is caught too.
    std::array<Queues::CallEntry, Queues::callTableSize> before;
    for (int ticket = 0; ticket < Queues::callTableSize; ++ticket)
        before[ticket] = queues.callEntry(quint16(ticket));
    std::array<quint32, Queues::queueCount> statusBefore;
    for (int n = 0; n < Queues::queueCount; ++n)
        statusBefore[n] = queues.getfifostatus(quint8(n));

    const std::optional<QByteArray> answer = f.requests.handle(chunk);
    QCOMPARE(answer.value_or(QByteArray()), reply);
    // value_or() makes a missing answer and an empty one look alike; this line tells them apart,
    // since a request without a reply must return no value.
    QCOMPARE(answer.has_value(), !reply.isEmpty());

    for (int ticket = 0; ticket < Queues::callTableSize; ++ticket) {
        const Queues::CallEntry entry = queues.callEntry(quint16(ticket));
        if (!calls.contains(ticket)) {
            QCOMPARE(entry.counter, before[ticket].counter);
            QCOMPARE(entry.remaining, before[ticket].remaining);
        } else {
            QCOMPARE(entry.counter, quint8(calls[ticket]));
            // A freed entry has no announcements worth checking, so only its counter is compared.
            if (calls[ticket] != Queues::freeEntry)
                QCOMPARE(entry.remaining, quint8(2));
        }
    }
    // The upper 16 bits of the status are the number waiting. A take lowers it by one in its own
    // queue; elsewhere the full status word, head ticket included, must stay as it was.
    for (int n = 0; n < Queues::queueCount; ++n) {
        const quint32 status = queues.getfifostatus(quint8(n));
        if (n == takenFrom)
            QCOMPARE(status >> 16, (statusBefore[n] >> 16) - 1);
        else
            QCOMPARE(status, statusBefore[n]);
    }
    // Only a take moves polltick to 90; calls by number or by repeat leave it at 0, though they
    // fill the call table too.
    QCOMPARE(f.server.cycle.polltick, quint8(takenFrom >= 0 ? 90 : 0));
    for (int row = 0; row < TextTables::counterCount; ++row)
        QCOMPARE(f.server.texts.namesGrid.cell(2, row), row == markedRow ? "A" : QByteArray());
}

void TestTerminalRequests::coalescedChunksActOnEachRequestInOrder_data() {
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<QList<QByteArray>>("replies");
    QTest::addColumn<Calls>("calls");        // call table entries afterwards
    QTest::addColumn<QList<int>>("waiting"); // queues 0 and 3 afterwards

    using Replies = QList<QByteArray>;
    // The second status must already see the take: ticket 1 is reported first, then taken, and the
    // last reply shows an empty queue.
    QTest::newRow("status, take, status after a pause")
        << QByteArray("RS0NN0RS0") << Replies{"ST\x05  1  1", "ST\x05---  0"} << Calls{{1, 0}}
        << QList<int>{0, 2};
    QTest::newRow("two takes of two counters")
        << QByteArray("NN0NN3") << Replies{} << Calls{{1, 0}, {2, 3}} << QList<int>{0, 1};
    QTest::newRow("two takes of one counter")
        << QByteArray("NN3NN3") << Replies{} << Calls{{2, 3}, {3, 3}} << QList<int>{1, 0};
    // The raw counter bytes stand between the request codes, so the chunk has to be split without
    // treating them as text.
    QTest::newRow("status then names")
        << QByteArray("RS3RT\x02RT\x09") << Replies{"ST\x05  2  2", "TB\x02P\xE9nzt\xE1r", "TB\x09"}
        << Calls{} << QList<int>{1, 2};
    // Requests of different lengths follow each other without a separator: "NC37", "NR3  8" and
    // "ND012". None of the three tickets is waiting, so both queues keep their counts.
    QTest::newRow("call, repeat and delete")
        << QByteArray("NC37NR3  8ND012") << Replies{} << Calls{{7, 3}, {8, 3}, {12, 255}}
        << QList<int>{1, 2};
}

void TestTerminalRequests::coalescedChunksActOnEachRequestInOrder() {
    QFETCH(QByteArray, chunk);
    QFETCH(QList<QByteArray>, replies);
    QFETCH(Calls, calls);
    QFETCH(QList<int>, waiting);
    Fixture f;
    QCOMPARE(f.requests.handleChunk(chunk), replies);
    // Only the listed entries are compared here; requests() covers the untouched ones.
    for (auto call = calls.cbegin(); call != calls.cend(); ++call)
        QCOMPARE(f.server.queues.callEntry(quint16(call.key())).counter, quint8(call.value()));
    QCOMPARE(int(f.server.queues.getfifostatus(0) >> 16), waiting[0]);
    QCOMPARE(int(f.server.queues.getfifostatus(3) >> 16), waiting[1]);
}

void TestTerminalRequests::routedCounters_data() {
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<QList<QByteArray>>("replies");
    QTest::addColumn<Calls>("calls");     // call table entries afterwards
    QTest::addColumn<QString>("waiting"); // every queue's tickets afterwards

    // The fixture's queues, with counter 2 (index 1) serving services 1 and 4.
    using Replies = QList<QByteArray>;
    // Counter index 1 sees queues 0 and 3 together: the oldest ticket is 1 and the count is 1 + 2
    // = 3.
    QTest::newRow("ST counts all of the counter's services")
        << QByteArray("RS1") << Replies{"ST\x05  1  3"} << Calls{} << "0:1 3:2,3";
    QTest::newRow("a counter of its own service alone sees it as before")
        << QByteArray("RS3") << Replies{"ST\x05  2  2"} << Calls{} << "0:1 3:2,3";
    // The first take empties queue 0, the second goes on to ticket 2 in queue 3, and the status
    // then shows ticket 3 with one waiting.
    QTest::newRow("takes go oldest first across the services")
        << QByteArray("NN1NN1RS1") << Replies{"ST\x05  3  1"} << Calls{{1, 1}, {2, 1}} << "3:3";
    QTest::newRow("a call by number takes the ticket out of its queue")
        << QByteArray("NC43RS3") << Replies{"ST\x05  2  1"} << Calls{{3, 4}} << "0:1 3:2";
    // "NT12  1" is counter index 1, service 2 and ticket 1. The counter digit counts from 0 but
    // the service digit from 1, so the ticket lands in queue 1.
    QTest::newRow("NT sends the customer on: his call ends, he heads the other service")
        << QByteArray("NN1NT12  1") << Replies{} << Calls{{1, 255}} << "1:1 3:2,3";
    // The fixture armed ticket 12 directly and issued only 1 to 3, so it has a call but never had
    // a place in a queue. That call stays with counter 5.
    QTest::newRow("NT of a ticket not issued today changes nothing")
        << QByteArray("NT5412") << Replies{} << Calls{{12, 5}} << "0:1 3:2,3";
    QTest::newRow("NT to service 9 changes nothing")
        << QByteArray("NN1NT191") << Replies{} << Calls{{1, 1}} << "3:2,3";
    QTest::newRow("NT with nothing called changes nothing")
        << QByteArray("NT12---") << Replies{} << Calls{} << "0:1 3:2,3";
}

void TestTerminalRequests::routedCounters() {
    QFETCH(QByteArray, chunk);
    QFETCH(Calls, calls);
    Fixture f;
    Queues &queues = f.server.queues;
    CounterRouting routing;
    // The queues are given by index: 0 and 3 are services 1 and 4. Counters without an entry here
    // go on serving their own queue.
    routing.services[1] = {{0, false}, {3, false}};
    queues.setRouting(routing);
    // QTEST compares with the named column of the current row, so replies and waiting need no
    // QFETCH.
    QTEST(f.requests.handleChunk(chunk), "replies");
    for (auto call = calls.cbegin(); call != calls.cend(); ++call)
        QCOMPARE(queues.callEntry(quint16(call.key())).counter, quint8(call.value()));
    // Builds the form used in the data rows, queue index and tickets in order, as in "0:1 3:2,3".
    // Empty queues are left out.
    QStringList waiting;
    for (quint8 n = 0; n < Queues::queueCount; ++n) {
        QStringList tickets;
        // Places are walked from the head until noTicket marks the end of the queue.
        for (quint16 place = 0; queues.waitingTicket(n, place) != Queues::noTicket; ++place)
            tickets << QString::number(queues.waitingTicket(n, place));
        if (!tickets.isEmpty())
            waiting << QStringLiteral("%1:%2").arg(n).arg(tickets.join(QLatin1Char(',')));
    }
    QTEST(waiting.join(QLatin1Char(' ')), "waiting");
}

void TestTerminalRequests::thousandWaitingGivesAFourCharacterField() {
    Fixture f;
    for (int i = 0; i < Queues::queueSize; ++i)
        f.server.queues.setinfifo(5);
    // The head is ticket 4 because the fixture has issued 1 to 3. The count 1000 is not cut to
    // three characters, so the reply is one byte longer than usual.
    QCOMPARE(f.requests.handle("RS5").value_or(QByteArray()), QByteArray("ST\x05  41000"));
}

void TestTerminalRequests::livenessMarkLapsesTwentyTicksAfterLastStatusRequest() {
    Fixture f;
    Server &server = f.server;
    TerminalLiveness &liveness = server.terminals.liveness;
    // The start gives every counter checked here its first countdown of 20, even before a terminal
    // has polled.
    server.startCommunication(false);
    QCOMPARE(liveness.alivecount(2), quint8(20));
    for (int tick = 0; tick < 10; ++tick)
        server.Timer1Timer();
    // After 10 ticks this request puts counter 3 back to 20, so from here on it runs 10 ticks
    // behind counter 2.
    f.requests.handle("RS3");
    QCOMPARE(server.texts.namesGrid.cell(2, 3), QByteArray("A"));
    for (int tick = 0; tick < 10; ++tick)
        server.Timer1Timer();
    // Counter 2 never polled: its countdown from the start has run out.
    QCOMPARE(liveness.alivecount(2), quint8(0));
    QCOMPARE(server.texts.namesGrid.cell(2, 2), QByteArray(" "));
    QCOMPARE(server.texts.namesGrid.cell(2, 3), QByteArray("A"));
    // Counter 3 has now had 10 + 9 = 19 ticks since its request: one is left and the mark still
    // stands.
    for (int tick = 0; tick < 9; ++tick)
        server.Timer1Timer();
    QCOMPARE(liveness.alivecount(3), quint8(1));
    QCOMPARE(server.texts.namesGrid.cell(2, 3), QByteArray("A"));
    server.Timer1Timer();
    QCOMPARE(server.texts.namesGrid.cell(2, 3), QByteArray(" "));
    // One tick beyond the end: the unsigned count must stay at 0 and not wrap round to 255.
    server.Timer1Timer();
    QCOMPARE(liveness.alivecount(3), quint8(0));
    // A lapsed counter comes back with a single status request, mark and full countdown together.
    f.requests.handle("RS3");
    QCOMPARE(server.texts.namesGrid.cell(2, 3), QByteArray("A"));
    QCOMPARE(liveness.alivecount(3), quint8(20));
}

QTEST_GUILESS_MAIN(TestTerminalRequests)
#include "tst_terminalrequests.moc"
