// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/web/officelearning.h"

#include <QtTest>

// What a day's takes, calls and issues teach the forecast, worked out by hand. Times are
// seconds of the day; every counter serves its own service unless a case routes them.
namespace {
constexpr qint64 second = 1000;
// The day's second 0 on the office clock.
constexpr qint64 dayStart = 1'000'000'000;
constexpr qint64 at(int seconds) {
    return dayStart + seconds * second;
}

// "counter:queue:second:ticket:issued second" for each take, in the order taken.
TodaysCalling takes(const QString &events) {
    TodaysCalling today;
    for (const QString &event : events.split(' ', Qt::SkipEmptyParts)) {
        const QStringList parts = event.split(':');
        const auto ticket = quint16(parts[3].toInt());
        today.issue(ticket, quint8(parts[1].toInt() - 1), QString::number(ticket),
                    at(parts[4].toInt()));
        today.take(ticket, quint8(parts[0].toInt() - 1), quint8(parts[1].toInt() - 1),
                   at(parts[2].toInt()), 0);
    }
    return today;
}

// The service times learnt, in seconds, shortest first: a draw of every one the sample
// holds, read back through its sorted order.
QList<int> serviceSeconds(const OfficeLearning &learnt) {
    QList<int> times;
    std::mt19937 random(1);
    QSet<qint64> seen;
    for (int i = 0; i < 2000; ++i)
        seen.insert(learnt.pace.service.draw(random));
    for (const qint64 ms : seen)
        times << int(ms / second);
    std::sort(times.begin(), times.end());
    return times;
}
} // namespace

class TestOfficeLearning : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void serviceTimes_data();
    void serviceTimes();
    void clerksSeenBusy();
    void startingTimeAndTheLatestThirty();
    void callDelaysAndArrivals();
};

void TestOfficeLearning::serviceTimes_data() {
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QString>("events");
    QTest::addColumn<QList<int>>("learnt");

    QTest::newRow("customers waited all along: each gap is a service")
        << ""
        << "1:1:0:1:0 1:1:60:2:0 1:1:150:3:0 1:1:200:4:0" << QList<int>{50, 60, 90};
    // Ticket 3 came at 200 s, long after the clerk was done with ticket 2: the 140 s till
    // its take are no service. Ticket 4 came at 201 s and waited for the busy clerk.
    QTest::newRow("a customer who came to a free clerk ends no service")
        << ""
        << "1:1:0:1:0 1:1:60:2:0 1:1:200:3:200 1:1:290:4:201 1:1:330:5:0" << QList<int>{40, 60, 90};
    // Counter 2 took ticket 3 at 119 s; it had waited for counter 1 too since 10 s, so
    // counter 1 was busy till 117.5 s: its gap to its own next take at 120 s (ticket 4,
    // which came at 119 s) is a service all the same. Counter 2's gaps: 118 and 81 s.
    QTest::newRow("a customer taken by another counter shows this one busy")
        << "1|1"
        << "1:1:0:1:0 2:1:1:2:0 2:1:119:3:10 1:1:120:4:119 2:1:200:5:0" << QList<int>{81, 118, 120};
}

void TestOfficeLearning::serviceTimes() {
    QFETCH(QString, lines);
    QFETCH(QString, events);
    QFETCH(QList<int>, learnt);
    QStringList problems;
    const CounterRouting routing = CounterRouting::read(lines.toLatin1().split('|'), problems);
    QVERIFY(problems.isEmpty());
    QCOMPARE(serviceSeconds(OfficeLearning::from(takes(events), routing, 0, at(400))), learnt);
}

void TestOfficeLearning::clerksSeenBusy() {
    QStringList problems;
    const CounterRouting shared = CounterRouting::read({"1", "1"}, problems);
    // Counter 2 took ticket 3 at 100 s, which had waited for counter 1 since its take at
    // 20 s: counter 1 was still busy at 98.5 s. Counter 2's own take starts it afresh.
    const OfficeLearning learnt =
        OfficeLearning::from(takes("1:1:20:1:0 2:1:30:2:0 2:1:100:3:5"), shared, 0, at(120));
    QCOMPARE(learnt.clerks[0].lastTakeMs, at(20));
    QCOMPARE(learnt.clerks[0].busyThroughMs, at(100) - OfficeForecast::takenWithinMs);
    QCOMPARE(learnt.clerks[1].lastTakeMs, at(100));
    QCOMPARE(learnt.clerks[1].busyThroughMs, 0);
    QCOMPARE(learnt.clerks[2].lastTakeMs, 0);
}

void TestOfficeLearning::startingTimeAndTheLatestThirty() {
    const CounterRouting routing;
    // No take yet: the starting 90 s alone, spread as service times are; none without it.
    const OfficeLearning start = OfficeLearning::from({}, routing, 90 * second, at(0));
    QCOMPARE(serviceSeconds(start), (QList<int>{55, 90, 145}));
    QVERIFY(OfficeLearning::from({}, routing, 0, at(0)).pace.service.empty());
    // Two of the day's times are not yet enough without a starting time; three are.
    QVERIFY(OfficeLearning::from(takes("1:1:0:1:0 1:1:60:2:0 1:1:120:3:0"), routing, 0, at(0))
                .pace.service.empty());
    QCOMPARE(serviceSeconds(OfficeLearning::from(
                 takes("1:1:0:1:0 1:1:60:2:0 1:1:120:3:0 1:1:190:4:0"), routing, 0, at(0))),
             (QList<int>{60, 70}));
    // A long day: only the latest 30 times count, beside the starting ones.
    QString day = "1:1:0:1:0";
    for (int i = 1; i <= 40; ++i)
        day += QStringLiteral(" 1:1:%1:%2:0")
                   .arg(i <= 10 ? 200 * i : 2000 + 100 * (i - 10))
                   .arg(i + 1);
    const QList<int> latest = serviceSeconds(OfficeLearning::from(takes(day), routing, 0, at(0)));
    QVERIFY2(!latest.contains(200), "the early 200 s times are forgotten");
    QVERIFY(latest.contains(100));
}

void TestOfficeLearning::callDelaysAndArrivals() {
    const CounterRouting routing;
    TodaysCalling today = takes("1:1:0:1:0 2:2:10:2:0");
    OfficeLearning learnt = OfficeLearning::from(today, routing, 90 * second, at(60));
    std::mt19937 random(1);
    QCOMPARE(learnt.pace.callDelay.draw(random), OfficeLearning::usualCallDelayMs);
    today.announce(1, 0, at(3));
    today.announce(2, 1, at(14));
    today.announce(2, 1, at(30)); // a repeat: not the take's call
    learnt = OfficeLearning::from(today, routing, 90 * second, at(60));
    QCOMPARE(learnt.pace.callDelay.median(), 4 * second);
    QCOMPARE(learnt.pace.callDelay.draw(random) % second, 0);
    // Two tickets in the first minute, each of its queue: over ten minutes at least.
    QCOMPARE(learnt.arrivalsPerMinute[0], 0.1);
    QCOMPARE(learnt.arrivalsPerMinute[1], 0.1);
    QCOMPARE(learnt.arrivalsPerMinute[2], 0.0);
    // An hour on, only the latest half hour counts.
    for (int minute = 31; minute <= 60; ++minute)
        today.issue(quint16(minute), 2, QString::number(minute), at(minute * 60));
    learnt = OfficeLearning::from(today, routing, 90 * second, at(60 * 60));
    QCOMPARE(learnt.arrivalsPerMinute[0], 0.0);
    QCOMPARE(learnt.arrivalsPerMinute[2], 1.0);
}

QTEST_GUILESS_MAIN(TestOfficeLearning)
#include "tst_officelearning.moc"
