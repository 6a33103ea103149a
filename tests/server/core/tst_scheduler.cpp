// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/core/queues.h"
#include "server/core/scheduler.h"
#include "server/core/serversettings.h"

#include <QTemporaryDir>
#include <QtTest>

// The call scheduler alone, without a server or a port: which pending call each run
// announces and how the calls are counted off.
class TestScheduler : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void runsAnnounceInTurn_data();
    void runsAnnounceInTurn();
    void firstCallsGoInTheOrderAsked();
    void announcementNotSentIsCountedOffAndToldSo();
};

namespace {
struct Fixture {
    Fixture() : settings(dir.path()), queues(settings), scheduler(queues) {}

    // One run that went out: the ticket and counter number announced, as
    // "ticket/counter", or "-" when nothing was due.
    QString run() {
        const std::optional<Scheduler::Announcement> next = scheduler.nextAnnouncement();
        if (!next)
            return QStringLiteral("-");
        scheduler.announce(*next, true);
        return QStringLiteral("%1/%2").arg(next->ticket, 3).arg(next->counter + 1);
    }

    QTemporaryDir dir;
    ServerSettings settings;
    Queues queues;
    Scheduler scheduler;
};
} // namespace

void TestScheduler::runsAnnounceInTurn_data() {
    QTest::addColumn<QList<int>>("armed"); // ticket, counter index, ticket, counter ...
    QTest::addColumn<int>("repeatnum");
    QTest::addColumn<int>("callpos");
    QTest::addColumn<QStringList>("runs");
    QTest::addColumn<int>("finalCallpos");
    QTest::newRow("empty call table") << QList<int>{} << 1 << 37 << QStringList{"-", "-"} << 37;
    QTest::newRow("three announcements, then free")
        << QList<int>{12, 2} << 3 << 0 << QStringList{" 12/3", " 12/3", " 12/3", "-"} << 13;
    QTest::newRow("ticket 999 at callpos 999")
        << QList<int>{999, 0} << 1 << 999 << QStringList{"999/1", "-"} << 0;
    QTest::newRow("ticket 3 from callpos 500")
        << QList<int>{3, 7} << 1 << 500 << QStringList{"  3/8"} << 4;
    QTest::newRow("two calls take turns")
        << QList<int>{5, 0, 9, 1} << 2 << 0 << QStringList{"  5/1", "  9/2", "  5/1", "  9/2", "-"}
        << 10;
    QTest::newRow("repeats take turns from callpos")
        << QList<int>{9, 1, 5, 0} << 2 << 0 << QStringList{"  9/2", "  5/1", "  9/2", "  5/1", "-"}
        << 6;
    QTest::newRow("first calls in the order asked, wherever callpos stands")
        << QList<int>{5, 0, 9, 1} << 1 << 6 << QStringList{"  5/1", "  9/2", "-"} << 10;
    QTest::newRow("ticket 0 can be called")
        << QList<int>{0, 4} << 1 << 0 << QStringList{"  0/5"} << 1;
}

void TestScheduler::runsAnnounceInTurn() {
    QFETCH(QList<int>, armed);
    QFETCH(int, repeatnum);
    QFETCH(int, callpos);
    QFETCH(QStringList, runs);
    QFETCH(int, finalCallpos);
    Fixture f;
    f.settings.setRepeatPosition(6 - repeatnum);
    for (qsizetype i = 0; i < armed.size(); i += 2)
        f.queues.armCall(quint16(armed[i]), quint8(armed[i + 1]));
    f.scheduler.callpos = quint16(callpos);
    QStringList sent;
    for (qsizetype run = 0; run < runs.size(); ++run)
        sent << f.run();
    QCOMPARE(sent, runs);
    QCOMPARE(f.scheduler.callpos, quint16(finalCallpos));
    for (qsizetype i = 0; i < armed.size(); i += 2)
        QCOMPARE(f.queues.callEntry(quint16(armed[i])).counter, Queues::freeEntry);
}

// Four takes within a second at counters 4, 2, 3 and 1 take tickets 7, 3, 1 and 12: they
// are called in that order, not by ticket number, before the repeat of an earlier call;
// a call by number asked after them comes after them, and a repeat a clerk asks for is
// a first call again, after those asked before it.
void TestScheduler::firstCallsGoInTheOrderAsked() {
    Fixture f;
    f.settings.setRepeatPosition(6 - 2);
    f.queues.armCall(20, 5);
    QCOMPARE(f.run(), QStringLiteral(" 20/6")); // one repeat left
    for (const auto &[ticket, counter] :
         {std::pair{7, 3}, std::pair{3, 1}, std::pair{1, 2}, std::pair{12, 0}})
        f.queues.armCall(quint16(ticket), quint8(counter));
    f.queues.armCall(40, 6); // a call by number
    f.queues.armCall(3, 1);  // ticket 3's clerk asks for it again before it went out
    QStringList runs;
    for (int run = 0; run < 5; ++run)
        runs << f.run();
    QCOMPARE(runs, (QStringList{"  7/4", "  1/3", " 12/1", " 40/7", "  3/2"}));
    QVERIFY(!f.scheduler.firstCallPending());
    // The repeats then take turns from just past the ticket announced last.
    QCOMPARE(f.run(), QStringLiteral("  7/4"));
    QCOMPARE(f.run(), QStringLiteral(" 12/1"));
    QCOMPARE(f.run(), QStringLiteral(" 20/6"));
}

void TestScheduler::announcementNotSentIsCountedOffAndToldSo() {
    Fixture f;
    f.settings.setRepeatPosition(6 - 2);
    QStringList told;
    f.scheduler.announced = [&](quint16 ticket, quint8 counter, bool sent, quint8 remaining) {
        told << QStringLiteral("%1 %2 %3 %4").arg(ticket).arg(counter).arg(sent).arg(remaining);
    };
    f.queues.armCall(40, 3);
    QVERIFY(f.scheduler.firstCallPending());
    const std::optional<Scheduler::Announcement> first = f.scheduler.nextAnnouncement();
    QVERIFY(first);
    // Deciding changes nothing: asked again, the same answer.
    QCOMPARE(f.scheduler.nextAnnouncement()->ticket, first->ticket);
    f.scheduler.announce(*first, false);
    QVERIFY(!f.scheduler.firstCallPending());
    QCOMPARE(f.queues.callEntry(40).remaining, quint8(1));
    QCOMPARE(f.scheduler.callpos, quint16(41));
    f.scheduler.announce(*f.scheduler.nextAnnouncement(), true);
    QCOMPARE(f.queues.callEntry(40).counter, Queues::freeEntry);
    QVERIFY(!f.scheduler.nextAnnouncement());
    QCOMPARE(told, (QStringList{"40 3 0 1", "40 3 1 0"}));
}

QTEST_GUILESS_MAIN(TestScheduler)
#include "tst_scheduler.moc"
