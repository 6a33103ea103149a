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
    void repeatPassesOverAFirstCallAtMostOnce();
    void repeatIsDroppedWhenItsCounterCallsAnother_data();
    void repeatIsDroppedWhenItsCounterCallsAnother();
    void repeatIsDroppedWhenItCouldNotGoWithin30s_data();
    void repeatIsDroppedWhenItCouldNotGoWithin30s();
};

namespace {
struct Fixture {
    explicit Fixture(qint64 repeatAfterMs = Scheduler::defaultRepeatAfterMs)
        : settings(dir.path()), queues(settings), scheduler(queues, repeatAfterMs) {}

    // One run at `atMs` that went out: the ticket and counter number announced, as
    // "ticket/counter", or "-" when nothing was due.
    QString run(qint64 atMs) {
        const std::optional<Scheduler::Announcement> next = scheduler.nextAnnouncement(atMs);
        if (!next)
            return QStringLiteral("-");
        scheduler.announce(*next, true, atMs);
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
    QStringList sent; // a run each time a repeat falls due
    for (qsizetype run = 0; run < runs.size(); ++run)
        sent << f.run(run * Scheduler::defaultRepeatAfterMs);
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
    QCOMPARE(f.run(0), QStringLiteral(" 20/6")); // one repeat left, due at 20 s
    for (const auto &[ticket, counter] :
         {std::pair{7, 3}, std::pair{3, 1}, std::pair{1, 2}, std::pair{12, 0}})
        f.queues.armCall(quint16(ticket), quint8(counter));
    f.queues.armCall(40, 6); // a call by number
    f.queues.armCall(3, 1);  // ticket 3's clerk asks for it again before it went out
    QStringList runs;        // a run every 2 s
    for (int run = 1; run <= 5; ++run)
        runs << f.run(run * 2000);
    QCOMPARE(runs, (QStringList{"  7/4", "  1/3", " 12/1", " 40/7", "  3/2"}));
    QVERIFY(!f.scheduler.firstCallPending());
    QCOMPARE(f.run(12000), QStringLiteral("-")); // no repeat due yet
    // Each repeat 20 s after its call.
    QCOMPARE(f.run(20000), QStringLiteral(" 20/6"));
    QCOMPARE(f.run(22000), QStringLiteral("  7/4"));
    QCOMPARE(f.run(24000), QStringLiteral("  1/3"));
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
    const std::optional<Scheduler::Announcement> first = f.scheduler.nextAnnouncement(0);
    QVERIFY(first);
    // Asked again, the same answer.
    QCOMPARE(f.scheduler.nextAnnouncement(0)->ticket, first->ticket);
    f.scheduler.announce(*first, false, 0);
    QVERIFY(!f.scheduler.firstCallPending());
    QCOMPARE(f.queues.callEntry(40).remaining, quint8(1));
    QCOMPARE(f.scheduler.callpos, quint16(41));
    QVERIFY(!f.scheduler.nextAnnouncement(Scheduler::defaultRepeatAfterMs - 1));
    f.scheduler.announce(*f.scheduler.nextAnnouncement(Scheduler::defaultRepeatAfterMs), true,
                         Scheduler::defaultRepeatAfterMs);
    QCOMPARE(f.queues.callEntry(40).counter, Queues::freeEntry);
    QVERIFY(!f.scheduler.nextAnnouncement(2 * Scheduler::defaultRepeatAfterMs));
    QCOMPARE(told, (QStringList{"40 3 0 1", "40 3 1 0"}));
}

// First calls go before due repeats. A repeat in its last run takes it before the first
// calls waiting, but only once: after that they go first, even with another repeat in
// its last run.
void TestScheduler::repeatPassesOverAFirstCallAtMostOnce() {
    Fixture f;
    f.settings.setRepeatPosition(6 - 2);
    f.queues.armCall(5, 0);
    f.queues.armCall(6, 1);
    QCOMPARE(f.run(0), QStringLiteral("  5/1"));
    QCOMPARE(f.run(2000), QStringLiteral("  6/2"));
    f.queues.armCall(7, 2);
    QCOMPARE(f.run(22000), QStringLiteral("  7/3")); // 5 and 6 are due, and wait
    f.queues.armCall(8, 3);
    f.queues.armCall(9, 4);
    QCOMPARE(f.run(48000), QStringLiteral("  5/1")); // its last run: 8 and 9 wait once
    QCOMPARE(f.run(50000), QStringLiteral("  8/4")); // 6's last run, but 8 waited already
    QCOMPARE(f.run(52000), QStringLiteral("  9/5"));
    QCOMPARE(f.run(52000), QStringLiteral("  6/2"));
}

void TestScheduler::repeatIsDroppedWhenItsCounterCallsAnother_data() {
    QTest::addColumn<int>("counter");
    // "ms=run": the runs after ticket 9's call was asked, the first at once.
    QTest::addColumn<QStringList>("runs");
    QTest::newRow("its counter takes another before the repeat fell due")
        << 0 << QStringList{"5000=  9/1", "20000=-", "25000=  9/1"};
    QTest::newRow("its counter takes another while the repeat waits for its last run")
        << 0 << QStringList{"49000=  9/1", "50000=-"};
    QTest::newRow("another counter takes: the repeat goes in its last run, once")
        << 2 << QStringList{"49000=  5/1", "50000=  9/3"};
}

void TestScheduler::repeatIsDroppedWhenItsCounterCallsAnother() {
    QFETCH(int, counter);
    QFETCH(QStringList, runs);
    Fixture f;
    f.settings.setRepeatPosition(6 - 2);
    f.queues.armCall(5, 0);
    QCOMPARE(f.run(0), QStringLiteral("  5/1"));
    f.queues.armCall(9, quint8(counter));
    QStringList made;
    for (const QString &run : runs) {
        const qint64 atMs = run.section(QLatin1Char('='), 0, 0).toLongLong();
        made << QStringLiteral("%1=%2").arg(atMs).arg(f.run(atMs));
    }
    QCOMPARE(made, runs);
    QCOMPARE(f.queues.callEntry(5).counter, Queues::freeEntry);
}

void TestScheduler::repeatIsDroppedWhenItCouldNotGoWithin30s_data() {
    QTest::addColumn<qint64>("repeatAfterMs");
    QTest::addColumn<qint64>("atMs");
    QTest::addColumn<QString>("run");
    QTest::newRow("30 s after it fell due: still goes")
        << qint64(20000) << qint64(50000) << "  5/1";
    QTest::newRow("later: dropped") << qint64(20000) << qint64(50001) << "-";
    QTest::newRow("due after 5 s, 30 s later: still goes")
        << qint64(5000) << qint64(35000) << "  5/1";
    QTest::newRow("due after 5 s, later: dropped") << qint64(5000) << qint64(35001) << "-";
}

void TestScheduler::repeatIsDroppedWhenItCouldNotGoWithin30s() {
    QFETCH(qint64, repeatAfterMs);
    QFETCH(qint64, atMs);
    QFETCH(QString, run);
    Fixture f(repeatAfterMs);
    f.settings.setRepeatPosition(6 - 2);
    f.queues.armCall(5, 0);
    QCOMPARE(f.run(0), QStringLiteral("  5/1"));
    QVERIFY(!f.scheduler.callDue(repeatAfterMs - 1));
    QVERIFY(f.scheduler.callDue(repeatAfterMs));
    QCOMPARE(f.run(atMs), run);
    QCOMPARE(f.queues.callEntry(5).counter, Queues::freeEntry);
}

QTEST_GUILESS_MAIN(TestScheduler)
#include "tst_scheduler.moc"
