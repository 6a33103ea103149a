// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/web/waitestimate.h"
#include "server/web/websettings.h"

#include <QtTest>
#include <random>
#include <vector>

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

// The same in whole minutes, as the pages show it.
int waitMinutes(const WaitEstimate &estimate, int ahead, int nowSecond) {
    const QDateTime now = morning.addSecs(nowSecond);
    return estimate.pace(0, now.date()).waitMinutes(ahead, now.toMSecsSinceEpoch()).value_or(-1);
}

// The value a standard normal distribution falls short of with the given probability.
double normalQuantile(double probability) {
    double low = -10;
    double high = 10;
    while (high - low > 1e-9) {
        const double middle = (low + high) / 2;
        (0.5 * std::erfc(-middle / std::sqrt(2.0)) < probability ? low : high) = middle;
    }
    return low;
}

// The median of simulated waits: a ticket with `ahead` before it, `sinceTakeSeconds` after
// its counter took a customer still being served, with every service time drawn from the
// log-normal distribution of median `medianSeconds` and spread `spread`.
double simulatedMedianWait(int ahead, double sinceTakeSeconds, double medianSeconds,
                           double spread) {
    std::mt19937 random(17);
    std::lognormal_distribution<double> service(std::log(medianSeconds), spread);
    std::vector<double> waits;
    while (waits.size() < 20000) {
        const double current = service(random);
        if (current <= sinceTakeSeconds)
            continue;
        double wait = current - sinceTakeSeconds;
        for (int i = 0; i < ahead; ++i)
            wait += service(random);
        waits.push_back(wait);
    }
    std::nth_element(waits.begin(), waits.begin() + long(waits.size() / 2), waits.end());
    return waits[waits.size() / 2];
}
} // namespace

class TestWaitEstimate : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void estimatesWait_data();
    void estimatesWait();
    void medianOfTheWaitsToCome_data();
    void medianOfTheWaitsToCome();
    void aLongBreakIsCapped();
    void ownPaceLeansOnTheOffice();
    void startsAndGrowsWhileNobodyIsCalled_data();
    void startsAndGrowsWhileNobodyIsCalled();
    void readsStartingServiceTime_data();
    void readsStartingServiceTime();
    void roundsToWholeMinutes_data();
    void roundsToWholeMinutes();
    void newDayForgetsTheTakes();
};

// Service times all alike, so their spread is the least the estimate assumes and a wait
// is close to the plain sum of the times; no starting service time.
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
    // Nobody waited after the last take: the clerk may be free, and is no longer busy
    // once the median service time is over.
    QTest::newRow("clerk maybe free, within a service time")
        << "0:0:3 0:120:3 0:240:3 0:360:0" << 0 << 0 << 400 << 80;
    QTest::newRow("clerk maybe free, past a service time")
        << "0:0:3 0:120:3 0:240:3 0:360:0" << 0 << 0 << 500 << 0;
    // Every service time already passed, the queue empty since: the clerk is idle.
    QTest::newRow("longer than any service time, nobody waiting")
        << "0:0:3 0:60:3 0:120:3 0:180:0" << 0 << 2 << 900 << 120;
    // The queue was empty after the first take: the clerk waited for a customer then,
    // so 0 -> 600 is no service time. Just taken: a whole service left, then one more.
    QTest::newRow("an idle clerk's gap is no service time")
        << "0:0:0 0:600:2 0:700:1 0:800:1 0:900:0" << 0 << 1 << 900 << 100 + 100;
    QTest::newRow("idle gaps leave too few")
        << "0:0:0 0:600:0 0:700:0 0:800:1 0:900:0" << 0 << 1 << 900 << -1;
    // Counter 0 has taken nobody yet: it takes the first ticket ahead at once, at the
    // office's pace.
    QTest::newRow("another counter's times give the office's pace")
        << "1:0:3 1:120:2 1:240:1 1:360:0" << 0 << 1 << 400 << 120;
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
    const int estimated = ::waitSeconds(estimate, queue, ahead, nowSecond);
    // Within 2 %: the least spread keeps alike times a little apart.
    QVERIFY2(std::abs(estimated - waitSeconds) <= waitSeconds / 50,
             qPrintable(QStringLiteral("estimated %1 s").arg(estimated)));
}

// The office's counters have served customers whose times follow a log-normal distribution
// (median 90 s, spread 0.5, as in the office-day benchmark); the estimate learnt from them
// is compared with the median of many waits simulated from that distribution.
void TestWaitEstimate::medianOfTheWaitsToCome_data() {
    QTest::addColumn<int>("ahead");
    QTest::addColumn<int>("sinceTakeSeconds");

    QTest::newRow("nobody ahead, customer just taken") << 0 << 0;
    QTest::newRow("nobody ahead, customer there for 2 min") << 0 << 120;
    QTest::newRow("one ahead, customer just taken") << 1 << 0;
    QTest::newRow("one ahead, customer there for 1 min") << 1 << 60;
    QTest::newRow("three ahead, customer there for 30 s") << 3 << 30;
    QTest::newRow("six ahead, customer there for 3 min") << 6 << 180;
}

void TestWaitEstimate::medianOfTheWaitsToCome() {
    QFETCH(int, ahead);
    QFETCH(int, sinceTakeSeconds);

    // 30 service times at counters 1 to 6, spread over the distribution as evenly as 30
    // can be (its quantiles), so that what the estimate learns is the distribution itself.
    WaitEstimate estimate;
    std::array<QDateTime, WaitEstimate::queueCount> takenAt;
    takenAt.fill(morning);
    for (int counter = 1; counter <= 6; ++counter)
        estimate.take(counter, morning, 3);
    for (int i = 0; i < 30; ++i) {
        const int counter = 1 + i % 6;
        const double seconds = 90 * std::exp(0.5 * normalQuantile((i + 0.5) / 30));
        takenAt[size_t(counter)] = takenAt[size_t(counter)].addMSecs(qint64(seconds * 1000));
        estimate.take(counter, takenAt[size_t(counter)], 3);
    }
    // Counter 0 takes its next customer, with people still waiting.
    const QDateTime at = morning.addSecs(600);
    estimate.take(0, at, ahead + 1);
    const QDateTime now = at.addSecs(sinceTakeSeconds);
    const qint64 estimated =
        *estimate.pace(0, now.date()).waitMs(ahead, now.toMSecsSinceEpoch()) / 1000;
    const double simulated = simulatedMedianWait(ahead, sinceTakeSeconds, 90, 0.5);
    QVERIFY2(std::abs(double(estimated) - simulated) <= 0.08 * simulated,
             qPrintable(QStringLiteral("estimated %1 s, simulated %2 s")
                            .arg(estimated)
                            .arg(simulated, 0, 'f', 1)));
}

// 60, 60, 60 and a 600 s break: the break counts as three times the median, as 180 s.
void TestWaitEstimate::aLongBreakIsCapped() {
    WaitEstimate withBreak;
    feed(withBreak, "0:0:5 0:60:5 0:120:5 0:180:5 0:780:5");
    WaitEstimate withThreeMedians;
    feed(withThreeMedians, "0:0:5 0:60:5 0:120:5 0:180:5 0:360:5");
    QCOMPARE(waitSeconds(withBreak, 0, 1, 780), waitSeconds(withThreeMedians, 0, 1, 360));
    QVERIFY(waitSeconds(withBreak, 0, 1, 780) < 2 * 180);
}

// Three counters at 60 s a customer, counter 0 at 180 s: counter 0 is slower than the
// office, but not yet as slow as its own times alone say; a counter that has served
// nobody goes at the office's pace, between the two.
void TestWaitEstimate::ownPaceLeansOnTheOffice() {
    WaitEstimate estimate;
    QString takes;
    for (int i = 0; i < 9; ++i)
        for (int counter = 1; counter <= 3; ++counter)
            takes += QStringLiteral("%1:%2:5 ").arg(counter).arg(i * 60);
    for (int i = 0; i < 6; ++i)
        takes += QStringLiteral("0:%1:5 ").arg(i * 180);
    feed(estimate, takes);
    const auto service = [&estimate](int queue) {
        return estimate.pace(queue, morning.date()).serviceMs();
    };
    QVERIFY2(service(1) < service(4), qPrintable(QString::number(service(4))));
    QVERIFY2(service(4) < service(0), qPrintable(QString::number(service(0))));
    QVERIFY2(service(0) < 180000, qPrintable(QString::number(service(0))));
    QCOMPARE(service(2), service(1));
}

// With the starting service time of 90 s (a spread of 0.5 assumed with it), in whole
// minutes as shown.
void TestWaitEstimate::startsAndGrowsWhileNobodyIsCalled_data() {
    QTest::addColumn<QString>("events");
    QTest::addColumn<int>("startingSeconds"); // 0: none
    QTest::addColumn<int>("ahead");
    QTest::addColumn<int>("nowSecond");
    QTest::addColumn<int>("minutes"); // -1: no estimate

    // The first ticket of the day, before any take.
    QTest::newRow("first ticket, nobody ahead") << "0:0:+" << 90 << 0 << 0 << 0;
    // Two customers of 90 s median: their sum's median is a little over 3 min.
    QTest::newRow("third ticket, two ahead") << "0:0:+ 0:5:+ 0:9:+" << 90 << 2 << 10 << 3;
    QTest::newRow("board before any ticket") << "" << 90 << 0 << 0 << 0;
    QTest::newRow("no starting time: nothing until three") << "0:0:+" << 0 << 0 << 0 << -1;
    // Nine customers of 60 s today outweigh the starting 90 s: two of them about 2 min.
    QTest::newRow("the day's times outweigh the starting one")
        << "0:0:9 0:60:9 0:120:9 0:180:9 0:240:9 0:300:9 0:360:9 0:420:9 0:480:9 0:540:9" << 90 << 1
        << 540 << 2;
    // The counter has not taken the first customer 5 min after the ticket: overdue by
    // more than 3 min past a mean service, as much again to come.
    QTest::newRow("first clerk not there yet") << "0:0:+" << 90 << 0 << 300 << 3;
    // Takes 60 s apart, 2 waiting after the latest at 180 s; then the clerk is away.
    QTest::newRow("away 1 min: next in line about now")
        << "0:0:3 0:60:3 0:120:3 0:180:2" << 90 << 0 << 240 << 0;
    QTest::newRow("away 3 min: next in line, 2 min to come")
        << "0:0:3 0:60:3 0:120:3 0:180:2" << 90 << 0 << 360 << 2;
    QTest::newRow("away 5 min: next in line, 4 min to come")
        << "0:0:3 0:60:3 0:120:3 0:180:2" << 90 << 0 << 480 << 4;
    QTest::newRow("away 5 min: second in line")
        << "0:0:3 0:60:3 0:120:3 0:180:2" << 90 << 1 << 480 << 5;
    // The queue emptied at the latest take, the clerk then idle; a ticket issued at
    // 600 s is taken at once, so it owes nothing until a mean service passes.
    QTest::newRow("ticket into an idle counter's queue")
        << "0:0:3 0:60:3 0:120:3 0:180:0 0:600:+" << 90 << 0 << 605 << 0;
    QTest::newRow("ticket into an idle counter's queue, 3 min untaken")
        << "0:0:3 0:60:3 0:120:3 0:180:0 0:600:+" << 90 << 0 << 780 << 2;
    // The take after the 5 min away ends the growth: a customer just taken.
    QTest::newRow("a take ends the growth")
        << "0:0:3 0:60:3 0:120:3 0:180:2 0:480:1" << 90 << 0 << 480 << 1;
    QTest::newRow("yesterday's ticket, starting time today") << "0:-86400:+" << 90 << 2 << 0 << 3;
}

void TestWaitEstimate::startsAndGrowsWhileNobodyIsCalled() {
    QFETCH(QString, events);
    QFETCH(int, startingSeconds);
    QFETCH(int, ahead);
    QFETCH(int, nowSecond);
    QFETCH(int, minutes);

    WaitEstimate estimate;
    estimate.setStartingServiceMs(qint64(startingSeconds) * 1000);
    feed(estimate, events);
    QCOMPARE(waitMinutes(estimate, ahead, nowSecond), minutes);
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
    QTest::addColumn<int>("minutes");

    QTest::newRow("29 s: 0, under half a minute") << 29 << 0;
    QTest::newRow("31 s: 1") << 31 << 1;
    QTest::newRow("89 s: 1") << 89 << 1;
    QTest::newRow("91 s: 2") << 91 << 2;
    QTest::newRow("12 min 29 s: 12") << 749 << 12;
    QTest::newRow("12 min 31 s: 13") << 751 << 13;
}

void TestWaitEstimate::roundsToWholeMinutes() {
    QFETCH(int, serviceSeconds);
    QFETCH(int, minutes);

    // One ticket ahead at a counter that has taken nobody: one service time, whose
    // median is the one given.
    ServicePace pace;
    pace.logMean = std::log(serviceSeconds * 1000.0);
    pace.logSpread = 0.1;
    QCOMPARE(pace.waitMinutes(1, 0), std::optional<int>(minutes));
    QCOMPARE(pace.waitMinutes(0, 0), std::optional<int>(0));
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
