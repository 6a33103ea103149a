// SPDX-License-Identifier: GPL-3.0-or-later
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
    void deletedCall_data();
    void deletedCall();

private:
    QTemporaryDir dir;
    std::unique_ptr<ServerSettings> settings;
    std::unique_ptr<Queues> queues;
};

void TestQueues::init() {
    settings = std::make_unique<ServerSettings>(dir.path());
    settings->setRepeatPosition(3); // repeatnum 3
    queues = std::make_unique<Queues>(*settings);
    queues->reset();
}

void TestQueues::issuesTicketsAcrossQueues() {
    QCOMPARE(queues->setinfifo(0), 0x00000001u);
    QCOMPARE(queues->setinfifo(1), 0x00000002u);
    QCOMPARE(queues->setinfifo(0), 0x00010003u);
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

    queues->getfromfifo(0);
    QCOMPARE(queues->callEntry(1).counter, quint8(0));
    QCOMPARE(queues->callEntry(1).remaining, quint8(3));
    QCOMPARE(queues->getfifostatus(0), 0x00010003u);
    QCOMPARE(taken.count(), 1);

    queues->getfromfifo(0);
    QCOMPARE(queues->callEntry(3).counter, quint8(0));
    QCOMPARE(queues->getfifostatus(0), 0x0000FFFFu);

    queues->getfromfifo(0);
    QCOMPARE(taken.count(), 2); // an empty queue brings no call forward
    QCOMPARE(queues->callEntry(2).counter, Queues::freeEntry);
}

void TestQueues::fullQueueRefusesWithoutUsingANumber() {
    for (int i = 0; i < 1000; ++i)
        QCOMPARE(queues->setinfifo(4) >> 16, quint32(i));
    const quint16 next = queues->ticketcounter();
    QCOMPARE(queues->setinfifo(4) & 0xFFFF, 0xFFFFu);
    QCOMPARE(queues->ticketcounter(), next);
    QCOMPARE(queues->getfifostatus(4) >> 16, 1000u);
    QCOMPARE(queues->setinfifo(5) & 0xFFFF, quint32(next));
}

void TestQueues::ringWrapsAtOneThousand() {
    // Fill and drain 999 to bring both indices to slot 999, then cross the wrap.
    for (int i = 0; i < 999; ++i) {
        queues->setinfifo(7);
        queues->getfromfifo(7);
    }
    QCOMPARE(queues->getfifostatus(7), 0x0000FFFFu);
    const quint32 a = queues->setinfifo(7) & 0xFFFF; // stored in slot 999
    const quint32 b = queues->setinfifo(7) & 0xFFFF; // stored in slot 0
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
    for (int i = 1; i <= 998; ++i) {
        queues->setinfifo(0);
        queues->getfromfifo(0);
    }
    QCOMPARE(queues->setinfifo(1) & 0xFFFF, 999u);
    QCOMPARE(queues->setinfifo(1) & 0xFFFF, 1u);
    queues->getfromfifo(1);
    queues->getfromfifo(1);
    QCOMPARE(queues->callEntry(999).counter, quint8(1));
    QCOMPARE(queues->callEntry(1).counter, quint8(1));
}

void TestQueues::rearmingReplacesCounterAndCount() {
    queues->armCall(42, 5);
    queues->freeCall(42);
    QCOMPARE(queues->callEntry(42).counter, Queues::freeEntry);
    queues->armCall(42, 5);
    settings->setRepeatPosition(1); // repeatnum 5
    queues->armCall(42, 2);
    QCOMPARE(queues->callEntry(42).counter, quint8(2));
    QCOMPARE(queues->callEntry(42).remaining, quint8(5));
    queues->armCall(1000, 2); // outside the table: ignored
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
    QTest::newRow("asked again, counted down unsent: still undone") << "again unsent"
                                                                    << "1,2";
    QTest::newRow("once announced: the ticket ends") << "sent"
                                                     << "2";
    QTest::newRow("asked again after it went out: the ticket ends") << "sent again"
                                                                    << "2";
    QTest::newRow("its queue full meanwhile: the ticket ends") << "full"
                                                               << "2,3,4";
}

void TestQueues::deletedCall() {
    QFETCH(QString, steps);
    queues->setinfifo(0);
    queues->setinfifo(0);
    queues->getfromfifo(0);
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
    for (quint16 place = 0; place < 3; ++place)
        if (const quint16 ticket = queues->waitingTicket(0, place); ticket != Queues::noTicket)
            waiting << QString::number(ticket);
    QTEST(waiting.join(QLatin1Char(',')), "waiting");
}

void TestQueues::resetEmptiesEverything() {
    queues->setinfifo(3);
    queues->armCall(9, 1);
    queues->reset();
    QCOMPARE(queues->ticketcounter(), quint16(1));
    QCOMPARE(queues->getfifostatus(3), 0x0000FFFFu);
    QCOMPARE(queues->callEntry(9).counter, Queues::freeEntry);
}

QTEST_GUILESS_MAIN(TestQueues)
#include "tst_queues.moc"
