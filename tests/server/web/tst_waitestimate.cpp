// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/web/waitestimate.h"
#include "server/web/websettings.h"

#include <QtTest>

// The estimated wait worked out by hand from a day's takes. Times are seconds from
// 10:00 on 4 March; a negative time is the day before.
namespace {
const QDateTime morning(QDate(2026, 3, 4), QTime(10, 0));

// "queue:second:waitingAfter" for each take, "queue:second:+" for a ticket issued,
// separated by spaces.
void feed(WaitEstimate &estimate, const QString &events) {
    for (const QString &event : events.split(' ', Qt::SkipEmptyParts)) {
        const QStringList parts = event.split(':');
        const QDateTime at = morning.addSecs(parts[1].toInt());
        if (parts[2] == u"+")
            estimate.issued(parts[0].toInt(), at);
        else
            estimate.take(parts[0].toInt(), at, parts[2].toInt());
    }
}

// The estimated wait in seconds of a ticket with `ahead` before it at `nowSecond`; -1:
// none.
int waitSeconds(const WaitEstimate &estimate, int queue, int ahead, int nowSecond) {
    const QDateTime now = morning.addSecs(nowSecond);
    const std::optional<qint64> wait =
        estimate.pace(queue, now.date()).waitMs(ahead, now.toMSecsSinceEpoch());
    return wait ? int(*wait / 1000) : -1;
}
} // namespace

class TestWaitEstimate : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void estimatesWait_data();
    void estimatesWait();
    void startsAndGrowsWhileNobodyIsCalled_data();
    void startsAndGrowsWhileNobodyIsCalled();
    void readsStartingServiceTime_data();
    void readsStartingServiceTime();
    void roundsToWholeMinutes_data();
    void roundsToWholeMinutes();
    void newDayForgetsTheTakes();
};

void TestWaitEstimate::estimatesWait_data() {
    QTest::addColumn<QString>("takes");
    QTest::addColumn<int>("queue");
    QTest::addColumn<int>("ahead");
    QTest::addColumn<int>("nowSecond");
    QTest::addColumn<int>("waitSeconds"); // -1: no estimate

    QTest::newRow("two service times are too few")
        << "0:0:3 0:120:2 0:240:1" << 0 << 2 << 300 << -1;
    // Three times of 120 s; 40 s since the last take: 80 s left, then two of 120 s.
    QTest::newRow("three service times, clerk busy")
        << "0:0:3 0:120:2 0:240:1 0:360:0" << 0 << 2 << 400 << 320;
    // 100, 120 and 140 s; 110 s since the last take, tickets ahead: the clerk is busy,
    // and only the 120 and 140 s ones had time left: mean of 10 and 30 s.
    QTest::newRow("left of the current customer, clerk surely busy")
        << "0:0:3 0:100:3 0:220:3 0:360:3" << 0 << 1 << 470 << 20 + 120;
    // Nobody waited after the last take: the clerk may be free, so the 100 s one counts
    // as nothing left.
    QTest::newRow("left of the current customer, clerk maybe free")
        << "0:0:3 0:100:3 0:220:3 0:360:0" << 0 << 0 << 470 << 40 / 3;
    // Every service time already passed, the queue empty since: the clerk is idle.
    QTest::newRow("longer than any service time, nobody waiting")
        << "0:0:3 0:60:3 0:120:3 0:180:0" << 0 << 2 << 900 << 120;
    // The queue was empty after the first take: the clerk waited for a customer then,
    // so 0 -> 600 is no service time.
    QTest::newRow("an idle clerk's gap is no service time")
        << "0:0:0 0:600:2 0:700:1 0:800:1 0:900:0" << 0 << 1 << 900 << 100 + 100;
    QTest::newRow("idle gaps leave too few")
        << "0:0:0 0:600:0 0:700:0 0:800:1 0:900:0" << 0 << 1 << 900 << -1;
    // 60, 60, 60 and a 600 s break: capped at 3 x the median (180 s), mean 90 s; just
    // taken, so the current customer has the mean left too.
    QTest::newRow("a long break is capped")
        << "0:0:5 0:60:5 0:120:5 0:180:5 0:780:5" << 0 << 1 << 780 << 90 + 90;
    // Two of 300 s, then ten of 60 s: only the last ten count.
    QTest::newRow("only the latest ten count")
        << "0:0:5 0:300:5 0:600:5 0:660:5 0:720:5 0:780:5 0:840:5 0:900:5 0:960:5 0:1020:5 "
           "0:1080:5 0:1140:5 0:1200:5"
        << 0 << 4 << 1200 << 60 + 240;
    QTest::newRow("another queue's takes")
        << "1:0:3 1:120:2 1:240:1 1:360:0" << 0 << 0 << 400 << -1;
    QTest::newRow("queue out of range") << "0:0:3 0:120:2 0:240:1 0:360:0" << 8 << 0 << 400 << -1;
    QTest::newRow("yesterday's takes")
        << "0:-86400:3 0:-86280:2 0:-86160:1 0:-86040:0" << 0 << 0 << 0 << -1;
    QTest::newRow("yesterday's takes and one today")
        << "0:-86400:3 0:-86280:2 0:-86160:1 0:-86040:1 0:0:1 0:100:1" << 0 << 0 << 100 << -1;
}

void TestWaitEstimate::estimatesWait() {
    QFETCH(QString, takes);
    QFETCH(int, queue);
    QFETCH(int, ahead);
    QFETCH(int, nowSecond);
    QFETCH(int, waitSeconds);

    WaitEstimate estimate;
    feed(estimate, takes);
    QCOMPARE(::waitSeconds(estimate, queue, ahead, nowSecond), waitSeconds);
}

void TestWaitEstimate::startsAndGrowsWhileNobodyIsCalled_data() {
    QTest::addColumn<QString>("events");
    QTest::addColumn<int>("startingSeconds"); // 0: none
    QTest::addColumn<int>("ahead");
    QTest::addColumn<int>("nowSecond");
    QTest::addColumn<int>("waitSeconds"); // -1: no estimate

    // The first ticket of the day, before any take: the starting 90 s for each ahead.
    QTest::newRow("first ticket, nobody ahead") << "0:0:+" << 90 << 0 << 0 << 0;
    QTest::newRow("third ticket, two ahead") << "0:0:+ 0:5:+ 0:9:+" << 90 << 2 << 10 << 180;
    QTest::newRow("board before any ticket") << "" << 90 << 0 << 0 << 0;
    QTest::newRow("no starting time: nothing until three") << "0:0:+" << 0 << 0 << 0 << -1;
    // One service time of 60 s today, topped up with two of 90 s: mean 80 s; just taken
    // with a customer behind, so a whole one is left.
    QTest::newRow("one of today's, two starting ones")
        << "0:0:+ 0:1:+ 0:2:+ 0:3:0 0:4:2 0:64:1" << 90 << 1 << 64 << 80 + 80;
    QTest::newRow("three of today's: the starting time is gone")
        << "0:0:3 0:60:3 0:120:3 0:180:2" << 90 << 1 << 180 << 60 + 60;
    // The counter has not taken the first customer 5 min after the ticket: overdue by
    // 3.5 min past a mean service, as much again to come.
    QTest::newRow("first clerk not there yet") << "0:0:+" << 90 << 0 << 300 << 210;
    // Takes 60 s apart, 2 waiting after the latest at 180 s; then the clerk is away.
    QTest::newRow("away 1 min: next in line about now")
        << "0:0:3 0:60:3 0:120:3 0:180:2" << 90 << 0 << 240 << 0;
    QTest::newRow("away 3 min: next in line, 2 min to come")
        << "0:0:3 0:60:3 0:120:3 0:180:2" << 90 << 0 << 360 << 120;
    QTest::newRow("away 5 min: next in line, 4 min to come")
        << "0:0:3 0:60:3 0:120:3 0:180:2" << 90 << 0 << 480 << 240;
    QTest::newRow("away 5 min: second in line")
        << "0:0:3 0:60:3 0:120:3 0:180:2" << 90 << 1 << 480 << 240 + 60;
    // The queue emptied at the latest take, the clerk then idle; a ticket issued at
    // 600 s is taken at once, so it owes nothing until a mean service passes.
    QTest::newRow("ticket into an idle counter's queue")
        << "0:0:3 0:60:3 0:120:3 0:180:0 0:600:+" << 90 << 0 << 605 << 0;
    QTest::newRow("ticket into an idle counter's queue, 3 min untaken")
        << "0:0:3 0:60:3 0:120:3 0:180:0 0:600:+" << 90 << 0 << 780 << 120;
    // The take after the 5 min away: its 300 s counts, capped at 180 s; the mean of
    // 60, 60, 60 and 180 s is left of the customer just taken.
    QTest::newRow("a take ends the growth")
        << "0:0:3 0:60:3 0:120:3 0:180:2 0:480:1" << 90 << 0 << 480 << 90;
    QTest::newRow("yesterday's ticket, starting time today") << "0:-86400:+" << 90 << 1 << 0 << 90;
}

void TestWaitEstimate::startsAndGrowsWhileNobodyIsCalled() {
    QFETCH(QString, events);
    QFETCH(int, startingSeconds);
    QFETCH(int, ahead);
    QFETCH(int, nowSecond);
    QFETCH(int, waitSeconds);

    WaitEstimate estimate;
    estimate.setStartingServiceMs(qint64(startingSeconds) * 1000);
    feed(estimate, events);
    QCOMPARE(::waitSeconds(estimate, 0, ahead, nowSecond), waitSeconds);
}

void TestWaitEstimate::readsStartingServiceTime_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<bool>("error");

    QTest::newRow("not given: 90 s") << QByteArray("[web]\nport=8080\n") << 90 << false;
    QTest::newRow("given") << QByteArray("[web]\nport=8080\nservicetime=150\n") << 150 << false;
    QTest::newRow("off") << QByteArray("[web]\nport=8080\nservicetime=0\n") << 0 << false;
    QTest::newRow("over an hour") << QByteArray("[web]\nport=8080\nservicetime=3601\n") << 90
                                  << true;
    QTest::newRow("not a number") << QByteArray("[web]\nport=8080\nservicetime=2 perc\n") << 90
                                  << true;
    QTest::newRow("negative") << QByteArray("[web]\nport=8080\nservicetime=-5\n") << 90 << true;
}

void TestWaitEstimate::readsStartingServiceTime() {
    QFETCH(QByteArray, file);
    QFETCH(int, seconds);
    QFETCH(bool, error);

    QTemporaryDir folder;
    QFile ini(folder.filePath(WebSettings::fileName));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(file);
    ini.close();
    QString reason;
    const WebSettings settings = WebSettings::read(folder.path(), reason);
    QCOMPARE(settings.serviceSeconds, seconds);
    QCOMPARE(!reason.isEmpty(), error);
    if (error)
        QVERIFY2(reason.contains("servicetime") && reason.contains(ini.fileName()),
                 qPrintable(reason));
    QCOMPARE(settings.enabled(), !error);
}

void TestWaitEstimate::roundsToWholeMinutes_data() {
    QTest::addColumn<int>("serviceSeconds");
    QTest::addColumn<int>("ahead");
    QTest::addColumn<int>("minutes");

    QTest::newRow("nothing left: 0, under half a minute") << 60 << 0 << 0;
    QTest::newRow("29 s: 0") << 29 << 1 << 0;
    QTest::newRow("30 s: 1") << 30 << 1 << 1;
    QTest::newRow("89 s: 1") << 89 << 1 << 1;
    QTest::newRow("90 s: 2") << 90 << 1 << 2;
    QTest::newRow("12 min 29 s: 12") << 107 << 7 << 12;
    QTest::newRow("12 min 30 s: 13") << 75 << 10 << 13;
}

void TestWaitEstimate::roundsToWholeMinutes() {
    QFETCH(int, serviceSeconds);
    QFETCH(int, ahead);
    QFETCH(int, minutes);

    ServicePace pace;
    pace.count = 3;
    pace.times.fill(serviceSeconds * 1000);
    // The clerk took the current customer a full service time ago: nothing left of it.
    QCOMPARE(pace.waitMinutes(ahead, qint64(serviceSeconds) * 1000), std::optional<int>(minutes));
}

void TestWaitEstimate::newDayForgetsTheTakes() {
    WaitEstimate estimate;
    feed(estimate, "2:0:3 2:120:2 2:240:1 2:360:1");
    QVERIFY(estimate.pace(2, morning.date()).known());
    estimate.reset();
    QVERIFY(!estimate.pace(2, morning.date()).known());
    feed(estimate, "2:400:1");
    QVERIFY(!estimate.pace(2, morning.date()).known());
}

QTEST_APPLESS_MAIN(TestWaitEstimate)
#include "tst_waitestimate.moc"
