// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/core/dayqueues.h"
#include "server/core/queues.h"
#include "server/core/serversettings.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// Ticket numbering, the eight queues and the call table.
class TestQueues : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void issuesTicketsAcrossQueues();
    void takesOldestAndArmsItsCall();
    void fullQueueRefusesWithoutUsingANumber();
    void ringWrapsAtOneThousand();
    void numberAfter999IsOne();
    void rearmingReplacesCounterAndCount();
    void resetEmptiesEverything();
    // A slot ending in _data fills the table for the test of the same name, which then runs once
    // for each row, with init before each run.
    void deletedCall_data();
    void deletedCall();
    void counterTakesFromItsServices_data();
    void counterTakesFromItsServices();
    void statusOfACounterCountsAllItsServices();
    void callByNumberTakesTicketOutOfItsQueue();
    void transferPutsCustomerAtHeadOfService();
    void transferRefuses_data();
    void transferRefuses();
    void restoredTicketsKeepTheirAge();
    void priorityStreamHoldsNobodyPastTheLimit_data();
    void priorityStreamHoldsNobodyPastTheLimit();

private:
    // The tickets waiting in queue n, oldest first ("1,3").
    QString waitingIn(quint8 n) const;
    // Counter 0 serves the services of `line` (as pultok.txt has it).
    void routeCounterZero(const QByteArray &line,
                          qint64 priorityLimitMs = CounterRouting::defaultPriorityLimitMs);
    // The time the queues see, in milliseconds. It moves only when a test assigns it, so waiting
    // times are exact and no test has to sleep.
    qint64 nowMs = 0;
    QTemporaryDir dir;
    std::unique_ptr<ServerSettings> settings;
    std::unique_ptr<Queues> queues;
};

// Builds new queues for each test and each data row, with the clock at zero and in place before
// the reset.
void TestQueues::init() {
    settings = std::make_unique<ServerSettings>(dir.path());
    settings->setRepeatPosition(3); // repeatnum 3
    queues = std::make_unique<Queues>(*settings);
    nowMs = 0;
    // The lambda reads the member at each call, so assigning nowMs is enough to move the clock of
    // queues already built.
    queues->clockMs = [this] {
        return nowMs;
    };
    queues->reset();
}

QString TestQueues::waitingIn(quint8 n) const {
    QStringList tickets;
    // Place 0 is the head of the queue. The walk ends at the first noTicket, which is what
    // waitingTicket answers for the place after the last ticket.
    for (quint16 place = 0; queues->waitingTicket(n, place) != Queues::noTicket; ++place)
        tickets << QString::number(queues->waitingTicket(n, place));
    return tickets.join(QLatin1Char(','));
}

void TestQueues::routeCounterZero(const QByteArray &line, qint64 priorityLimitMs) {
    CounterRouting routing;
    routing.priorityLimitMs = priorityLimitMs;
    QString why;
    // The line numbers services from 1 while queues are numbered from 0: "1,2" means queues 0 and
    // 1. The second argument is the counter the line belongs to. A line that can't be read gives
    // no value, and the reason is in why.
    const auto services = CounterRouting::readLine(line, 0, why);
    QVERIFY2(services, qPrintable(why));
    // Only counter 0's entry is replaced; the other counters keep what a new CounterRouting gives
    // them, their own service.
    routing.services[0] = *services;
    queues->setRouting(routing);
}

void TestQueues::issuesTicketsAcrossQueues() {
    // The answer packs two numbers: the high 16 bits tell how many waited in the queue before this
    // ticket, the low 16 bits are the ticket. The third call gives 0x00010003, which is ticket 3
    // with one ahead of it.
    QCOMPARE(queues->setinfifo(0), 0x00000001u);
    QCOMPARE(queues->setinfifo(1), 0x00000002u);
    QCOMPARE(queues->setinfifo(0), 0x00010003u);
    // The status is packed in the same way, but the high half is the number waiting and the low
    // half the oldest ticket: two wait and ticket 1 is first. An empty queue has 0 above and
    // 0xFFFF below.
    QCOMPARE(queues->getfifostatus(0), 0x00020001u);
    QCOMPARE(queues->getfifostatus(1), 0x00010002u);
    QCOMPARE(queues->getfifostatus(2), 0x0000FFFFu);
    QCOMPARE(queues->ticketcounter(), quint16(4));
}

void TestQueues::takesOldestAndArmsItsCall() {
    queues->setinfifo(0);
    queues->setinfifo(1);
    queues->setinfifo(0);
    QSignalSpy taken(queues.get(), &Queues::callTaken);

    // Taking a ticket removes it from the queue, arms its call for the counter and emits
    // callTaken.
    queues->getfromfifo(0);
    QCOMPARE(queues->callEntry(1).counter, quint8(0));
    QCOMPARE(queues->callEntry(1).remaining, quint8(3));
    // One ticket is left in queue 0 and it is number 3, because 2 went to queue 1.
    QCOMPARE(queues->getfifostatus(0), 0x00010003u);
    QCOMPARE(taken.count(), 1);

    queues->getfromfifo(0);
    QCOMPARE(queues->callEntry(3).counter, quint8(0));
    QCOMPARE(queues->getfifostatus(0), 0x0000FFFFu);

    // Queue 0 is empty now, and counter 0 must not reach for ticket 2 waiting in queue 1.
    queues->getfromfifo(0);
    QCOMPARE(taken.count(), 2); // an empty queue brings no call forward
    QCOMPARE(queues->callEntry(2).counter, Queues::freeEntry);
}

void TestQueues::fullQueueRefusesWithoutUsingANumber() {
    // The high half of the answer is the number already waiting, so it counts from 0 to 999 while
    // the queue fills up.
    for (int i = 0; i < 1000; ++i)
        QCOMPARE(queues->setinfifo(4) >> 16, quint32(i));
    const quint16 next = queues->ticketcounter();
    // A refused ticket is told by 0xFFFF in the low half, which is no ticket number.
    QCOMPARE(queues->setinfifo(4) & 0xFFFF, 0xFFFFu);
    QCOMPARE(queues->ticketcounter(), next);
    QCOMPARE(queues->getfifostatus(4) >> 16, 1000u);
    // The number the full queue did not use goes to the next customer of another queue, so there
    // is no gap in the numbering.
    QCOMPARE(queues->setinfifo(5) & 0xFFFF, quint32(next));
}

void TestQueues::ringWrapsAtOneThousand() {
    // Fill and drain 999 to bring both indices to slot 999, then cross the wrap.
    for (int i = 0; i < 999; ++i) {
        queues->setinfifo(7);
        queues->getfromfifo(7);
    }
    QCOMPARE(queues->getfifostatus(7), 0x0000FFFFu);
    // The loop used up numbers 1 to 999, so the numbering has started again as well: a is 1 and b
    // is 2.
    const quint32 a = queues->setinfifo(7) & 0xFFFF; // stored in slot 999
    const quint32 b = queues->setinfifo(7) & 0xFFFF; // stored in slot 0
    // The count must come out as 2 although the write index is now lower than the read index.
    QCOMPARE(queues->getfifostatus(7), (2u << 16) | a);
    // The waiting tickets in order across the wrap, nothing beyond them.
    QCOMPARE(queues->waitingTicket(7, 0), quint16(a));
    QCOMPARE(queues->waitingTicket(7, 1), quint16(b));
    QCOMPARE(queues->waitingTicket(7, 2), Queues::noTicket);
    queues->getfromfifo(7); // read index wraps
    QCOMPARE(queues->getfifostatus(7), (1u << 16) | b);
    queues->getfromfifo(7);
    QCOMPARE(queues->callEntry(quint16(b)).counter, quint8(7));
    QCOMPARE(queues->getfifostatus(7), 0x0000FFFFu);
}

void TestQueues::numberAfter999IsOne() {
    // Issues 1 to 998 and takes each at once, so queue 0 stays empty and the next number is 999.
    for (int i = 1; i <= 998; ++i) {
        queues->setinfifo(0);
        queues->getfromfifo(0);
    }
    QCOMPARE(queues->setinfifo(1) & 0xFFFF, 999u);
    // Neither 1000 nor 0 is issued: the number after 999 is 1.
    QCOMPARE(queues->setinfifo(1) & 0xFFFF, 1u);
    queues->getfromfifo(1);
    queues->getfromfifo(1);
    QCOMPARE(queues->callEntry(999).counter, quint8(1));
    // The loop had left this entry with counter 0. The second take by counter 1 overwrites it, as
    // a number used again takes over its old entry.
    QCOMPARE(queues->callEntry(1).counter, quint8(1));
}

void TestQueues::rearmingReplacesCounterAndCount() {
    queues->armCall(42, 5);
    queues->freeCall(42);
    QCOMPARE(queues->callEntry(42).counter, Queues::freeEntry);
    queues->armCall(42, 5);
    // The repeat count is read when a call is armed, so the new setting applies from the next
    // armCall on: 6 - 1 = 5.
    settings->setRepeatPosition(1); // repeatnum 5
    queues->armCall(42, 2);
    QCOMPARE(queues->callEntry(42).counter, quint8(2));
    QCOMPARE(queues->callEntry(42).remaining, quint8(5));
    queues->armCall(1000, 2); // outside the table: ignored
    // The table ends at 999. Reading past its end answers as a free entry does.
    QCOMPARE(queues->callEntry(1000).counter, Queues::freeEntry);
}

void TestQueues::deletedCall_data() {
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("waiting");
    // Tickets 1 and 2 wait in queue 0 and counter 1 takes ticket 1; then the steps:
    // "again" asks for the call once more from counter 4, "unsent" and "sent" count one
    // announcement off (sent: it went out to the displays), "full" fills queue 0; then
    // the clerk deletes ticket 1's call.
    QTest::newRow("before it went out: undone") << ""
                                                << "1,2";
    // A countdown that was not sent lowers the remaining count from 3 to 2 but does not mark the
    // call as announced. The ticket goes back to queue 0, where it was taken from, although
    // counter 4 asked last.
    QTest::newRow("asked again, counted down unsent: still undone") << "again unsent"
                                                                    << "1,2";
    QTest::newRow("once announced: the ticket ends") << "sent"
                                                     << "2";
    // Arming the call again does not forget that it was already announced, so the customer may
    // have heard it and the ticket is not put back.
    QTest::newRow("asked again after it went out: the ticket ends") << "sent again"
                                                                    << "2";
    // After the take ticket 2 heads the queue, and the filling adds 3, 4 and so on up to
    // queueSize. There is no place left for ticket 1 to return to.
    QTest::newRow("its queue full meanwhile: the ticket ends") << "full"
                                                               << "2,3,4";
}

void TestQueues::deletedCall() {
    QFETCH(QString, steps);
    queues->setinfifo(0);
    queues->setinfifo(0);
    queues->getfromfifo(0);
    // An empty steps string gives no parts at all, so the first row deletes the call right after
    // the take.
    for (const QString &step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (step == QLatin1String("again"))
            queues->armCall(1, 4);
        else if (step == QLatin1String("full"))
            while (queues->getfifostatus(0) >> 16 < Queues::queueSize)
                queues->setinfifo(0);
        else
            queues->countDownCall(1, step == QLatin1String("sent"));
    }
    queues->deleteCall(1);
    QCOMPARE(queues->callEntry(1).counter, Queues::freeEntry);
    QStringList waiting;
    // Three places are enough to tell the rows apart, and they keep the expected text short when
    // the queue is full.
    for (quint16 place = 0; place < 3; ++place)
        if (const quint16 ticket = queues->waitingTicket(0, place); ticket != Queues::noTicket)
            waiting << QString::number(ticket);
    QTEST(waiting.join(QLatin1Char(',')), "waiting");
}

// One reset must clear all three kinds of state: the numbering goes back to 1, the queues are
// empty and the call table is free.
void TestQueues::resetEmptiesEverything() {
    queues->setinfifo(3);
    queues->armCall(9, 1);
    queues->reset();
    QCOMPARE(queues->ticketcounter(), quint16(1));
    QCOMPARE(queues->getfifostatus(3), 0x0000FFFFu);
    QCOMPARE(queues->callEntry(9).counter, Queues::freeEntry);
}

void TestQueues::counterTakesFromItsServices_data() {
    QTest::addColumn<QByteArray>("line"); // counter 0's services
    // Ticket n + 1 is issued into queue issues[n] at minute minutes[n].
    QTest::addColumn<QList<int>>("issues");
    QTest::addColumn<QList<int>>("minutes");
    QTest::addColumn<int>("nowMinute");
    QTest::addColumn<QList<int>>("taken"); // by counter 0 at nowMinute, until it gets none

    // Has minutes for up to four tickets; the loop in the test goes by the size of issues, so rows
    // with three tickets leave the last one unused.
    const QList<int> atOnce{0, 0, 0, 0};
    // An empty line leaves the counter its own service, so ticket 2 in queue 1 stays where it is.
    QTest::newRow("its own service only")
        << QByteArray("") << QList<int>{0, 1, 0} << atOnce << 0 << QList<int>{1, 3};
    // All four tickets carry the same clock time, so the order of issue has to decide between the
    // queues.
    QTest::newRow("two services: oldest first")
        << QByteArray("1,2") << QList<int>{1, 0, 1, 0} << atOnce << 0 << QList<int>{1, 2, 3, 4};
    QTest::newRow("the order of the line does not matter")
        << QByteArray("2,1") << QList<int>{0, 1, 0} << atOnce << 0 << QList<int>{1, 2, 3};
    // Naming services replaces the counter's own: tickets 1 and 3 in queue 0 are not taken.
    QTest::newRow("another service only")
        << QByteArray("2") << QList<int>{0, 1, 0} << atOnce << 0 << QList<int>{2};
    // The "!" marks a priority service. At minute 5 the oldest other ticket has waited 5 minutes,
    // below the limit, so 3 and 4 go before 1 and 2.
    QTest::newRow("priority first") << QByteArray("1,2!") << QList<int>{0, 0, 1, 1}
                                    << QList<int>{0, 1, 2, 3} << 5 << QList<int>{3, 4, 1, 2};
    // Ticket 1 came at minute 1 and has waited 14 minutes at minute 15, one short of the limit.
    QTest::newRow("priority while the others waited less than 15 minutes")
        << QByteArray("1,2!") << QList<int>{0, 1} << QList<int>{1, 10} << 15 << QList<int>{2, 1};
    // Ticket 1 has waited exactly 15 minutes, and reaching the limit is enough.
    QTest::newRow("a ticket 15 minutes waiting goes before the priority")
        << QByteArray("1,2!") << QList<int>{0, 1} << QList<int>{0, 10} << 15 << QList<int>{1, 2};
    // Tickets 2 and 3 both have priority and go by age, whatever the order of their services in
    // the line; ticket 1 comes after them.
    QTest::newRow("two priority services: the older first")
        << QByteArray("1,2!,3!") << QList<int>{0, 2, 1} << QList<int>{0, 1, 2} << 3
        << QList<int>{2, 3, 1};
}

void TestQueues::counterTakesFromItsServices() {
    QFETCH(QByteArray, line);
    QFETCH(QList<int>, issues);
    QFETCH(QList<int>, minutes);
    QFETCH(int, nowMinute);
    routeCounterZero(line);
    for (int i = 0; i < issues.size(); ++i) {
        // The clock has to be set before the ticket is issued, because the time of issue is what
        // the limit is counted from.
        nowMs = minutes[i] * 60000LL;
        // Makes sure ticket numbers follow the order of the row; the lookup issues[ticket - 1]
        // below depends on it.
        QCOMPARE(queues->setinfifo(quint8(issues[i])) & 0xFFFF, quint32(i + 1));
    }
    nowMs = nowMinute * 60000LL;
    QSignalSpy taken(queues.get(), &Queues::callTaken);
    // One take more than there are tickets, so that the last one finds nothing and must emit no
    // signal.
    for (int take = 0; take < issues.size() + 1; ++take)
        queues->getfromfifo(0);
    QList<int> tickets;
    for (const QList<QVariant> &signal : taken) {
        const auto ticket = signal[0].value<quint16>();
        tickets << ticket;
        QCOMPARE(queues->callEntry(ticket).counter, quint8(0));
        // takenFrom is the queue the ticket waited in, which may differ from the counter's own
        // number when it serves several services.
        QCOMPARE(queues->callEntry(ticket).takenFrom, quint8(issues[ticket - 1]));
    }
    QTEST(tickets, "taken");
}

void TestQueues::statusOfACounterCountsAllItsServices() {
    routeCounterZero("2,3");
    queues->setinfifo(2); // 1
    queues->setinfifo(0); // 2, not counter 0's
    queues->setinfifo(1); // 3
    queues->setinfifo(2); // 4
    // Counts queues 1 and 2 together: tickets 1, 3 and 4 wait and 1 is the oldest. Ticket 2 in
    // queue 0 is left out.
    QCOMPARE(queues->counterStatus(0), 0x00030001u);
    QCOMPARE(queues->counterStatus(1), 0x00010003u); // counter 2 serves its own
    QCOMPARE(queues->counterStatus(3), 0x0000FFFFu);
    queues->getfromfifo(0);
    // Ticket 1 was taken from queue 2, so the oldest is now 3, found in the other queue.
    QCOMPARE(queues->counterStatus(0), 0x00020003u);
    QCOMPARE(queues->getfifostatus(2), 0x00010004u); // a queue still counts itself alone
}

void TestQueues::callByNumberTakesTicketOutOfItsQueue() {
    for (int i = 0; i < 4; ++i)
        queues->setinfifo(0);
    // The answer is the queue the ticket was waiting in. Counter 5 may call from queue 0 although
    // it is not its own.
    QCOMPARE(queues->callNumber(2, 5), quint8(0));
    QCOMPARE(queues->callEntry(2).counter, quint8(5));
    QCOMPARE(waitingIn(0), QString("1,3,4"));
    // Nobody's take calls it again.
    QSignalSpy taken(queues.get(), &Queues::callTaken);
    queues->getfromfifo(0);
    queues->getfromfifo(0);
    QCOMPARE(taken.at(0).at(0).value<quint16>(), quint16(1));
    QCOMPARE(taken.at(1).at(0).value<quint16>(), quint16(3));
    // A mistyped number deleted before it went out waits again, at the head.
    QCOMPARE(queues->callNumber(4, 5), quint8(0));
    queues->deleteCall(4);
    QCOMPARE(waitingIn(0), QString("4"));
    // A number not waiting is called as it is.
    QCOMPARE(queues->callNumber(77, 6), Queues::freeEntry);
    QCOMPARE(queues->callEntry(77).counter, quint8(6));
    QCOMPARE(waitingIn(0), QString("4"));
}

void TestQueues::transferPutsCustomerAtHeadOfService() {
    queues->setinfifo(0); // 1
    queues->setinfifo(1); // 2
    queues->setinfifo(1); // 3
    queues->getfromfifo(0);
    QCOMPARE(queues->callEntry(1).counter, quint8(0));
    // The transfer ends the pending call and puts ticket 1 before 2 and 3, which were already
    // waiting there.
    QVERIFY(queues->transfer(1, 1));
    QCOMPARE(queues->callEntry(1).counter, Queues::freeEntry); // no call pending any more
    QCOMPARE(waitingIn(1), QString("1,2,3"));
    QCOMPARE(queues->counterStatus(1), 0x00030001u);
    queues->getfromfifo(1);
    QCOMPARE(queues->callEntry(1).counter, quint8(1));
    // The ticket now counts as taken from the service it was sent to, not from queue 0 where it
    // was issued.
    QCOMPARE(queues->callEntry(1).takenFrom, quint8(1));
    // A ticket that waits is moved, not copied.
    QVERIFY(queues->transfer(3, 0));
    QCOMPARE(waitingIn(1), QString("2"));
    QCOMPARE(waitingIn(0), QString("3"));
}

void TestQueues::transferRefuses_data() {
    QTest::addColumn<int>("ticket");
    QTest::addColumn<int>("queue");
    QTest::addColumn<bool>("fillQueue");
    QTest::newRow("never issued") << 77 << 2 << false;
    // The eight queues are 0 to 7, so 8 is the first number outside.
    QTest::newRow("no such service") << 1 << 8 << false;
    QTest::newRow("outside the call table") << 1000 << 2 << false;
    QTest::newRow("full service") << 1 << 2 << true;
}

void TestQueues::transferRefuses() {
    QFETCH(int, ticket);
    QFETCH(int, queue);
    QFETCH(bool, fillQueue);
    // Ticket 1 is taken first so that it has a pending call, which a refused transfer could lose.
    queues->setinfifo(0);
    queues->getfromfifo(0);
    if (fillQueue)
        for (int i = 0; i < Queues::queueSize; ++i)
            queues->setinfifo(2);
    // Kept to show that a refusal leaves the target queue as it was, full or empty.
    const QString before = waitingIn(2);
    QVERIFY(!queues->transfer(quint16(ticket), quint8(queue)));
    QCOMPARE(queues->callEntry(1).counter, quint8(0)); // its call stays
    QCOMPARE(waitingIn(2), before);
}

void TestQueues::restoredTicketsKeepTheirAge() {
    DayQueues day;
    day.waiting[0] = {5};
    day.waiting[1] = {3, 6};
    // Issued: 3 at minute 1, 5 at 2, 6 at 3 (4 was called already).
    day.issued = {{3, 60000}, {4, 90000}, {5, 120000}, {6, 180000}};
    // The next number to issue, one after the highest issued.
    day.ticketcounter = 7;
    queues->restore(day);
    routeCounterZero("1,2");
    QSignalSpy taken(queues.get(), &Queues::callTaken);
    // The heads are 5 in queue 0 and 3 in queue 1; ticket 3 was issued a minute earlier and goes
    // first.
    queues->getfromfifo(0);
    QCOMPARE(taken.at(0).at(0).value<quint16>(), quint16(3));
    // A customer sent on after the restart keeps his age: 4 went before 5.
    QVERIFY(queues->transfer(4, 1));
    // Ticket 4, issued at 90 s, now heads queue 1 and is older than ticket 5, issued at 120 s.
    queues->getfromfifo(0);
    QCOMPARE(taken.at(1).at(0).value<quint16>(), quint16(4));
    // The priority limit counts from the restored issue time.
    routeCounterZero("1,2!");
    // Ticket 5 has now waited exactly the limit, so it goes before ticket 6 although that one is
    // in the priority service.
    nowMs = 120000 + 15 * 60000;
    queues->getfromfifo(0);
    QCOMPARE(taken.at(2).at(0).value<quint16>(), quint16(5));
}

void TestQueues::priorityStreamHoldsNobodyPastTheLimit_data() {
    QTest::addColumn<qint64>("limitMs");
    // The limit is a day and the simulated time is two hours, so no ticket in this row can reach
    // it.
    QTest::newRow("15 minutes") << CounterRouting::defaultPriorityLimitMs;
    // Without a limit the same stream holds the others back for its whole hour.
    QTest::newRow("no limit") << qint64(24) * 3600 * 1000;
}

void TestQueues::priorityStreamHoldsNobodyPastTheLimit() {
    QFETCH(qint64, limitMs);
    routeCounterZero("1,2!", limitMs);
    // A clerk takes a customer every 20 s. For the first hour a priority customer comes
    // as often, enough to keep him busy alone; someone else comes every 2 minutes all
    // the time.
    constexpr qint64 step = 20000;
    constexpr qint64 burstEndMs = 3600 * 1000;
    // Issue time by ticket number for the customers without priority. The run issues 180 priority
    // and 60 other tickets, 240 in all, so no number is used twice.
    QHash<quint16, qint64> othersIssued;
    qint64 longestOtherWait = 0;
    QSignalSpy taken(queues.get(), &Queues::callTaken);
    // The loop variable is the clock itself, so each pass issues and takes at the same simulated
    // moment.
    for (nowMs = 0; nowMs < 2 * burstEndMs; nowMs += step) {
        if (nowMs < burstEndMs)
            queues->setinfifo(1);
        if (nowMs % (6 * step) == 0)
            othersIssued.insert(quint16(queues->setinfifo(0) & 0xFFFF), nowMs);
        queues->getfromfifo(0);
        // Nobody was waiting at this step. takeLast below empties the spy again, so a signal found
        // here belongs to this pass.
        if (taken.isEmpty())
            continue;
        const auto ticket = taken.takeLast().at(0).value<quint16>();
        if (othersIssued.contains(ticket))
            longestOtherWait = std::max(longestOtherWait, nowMs - othersIssued.take(ticket));
    }
    // Everyone was called by the end of the day.
    QCOMPARE(queues->counterStatus(0), 0x0000FFFFu);
    // With the limit, the longest wait allowed is 900 s + 20 s = 920 s. Without it, the ticket
    // issued at 0 is passed over until the priority customers stop coming, and is taken at 3600 s,
    // above the 3580 s asked for.
    if (limitMs == CounterRouting::defaultPriorityLimitMs)
        // At most one take's time past the limit.
        QVERIFY2(longestOtherWait <= limitMs + step, qPrintable(QString::number(longestOtherWait)));
    else
        QVERIFY2(longestOtherWait >= burstEndMs - step,
                 qPrintable(QString::number(longestOtherWait)));
}

QTEST_GUILESS_MAIN(TestQueues)
#include "tst_queues.moc"
