// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/web/officeforecast.h"
#include "server/web/ticketsnapshot.h"

#include <QtTest>

// The office played on from now, with every service 60 s and every call out 2 s after
// its take, so each case's wait is worked out by hand. Times are seconds, "ago" before now.
namespace {
constexpr qint64 nowMs = 1'000'000'000;
constexpr qint64 second = 1000;

// pultok.txt's lines, separated by "|"; the counters not named serve their own service.
CounterRouting routing(const QString &lines) {
    QStringList problems;
    const CounterRouting made = CounterRouting::read(lines.toLatin1().split('|'), problems);
    if (!problems.isEmpty())
        qFatal("%s", qPrintable(problems.join(' ')));
    return made;
}

// "service:order:issued s ago" for each waiting ticket; "counter:last take s ago:busy
// through s ago" for each present clerk ("-" for no take today); "service:per minute"
// for the new tickets.
OfficeNow office(const QString &lines, const QString &waiting, const QString &clerks,
                 const QString &arrivals) {
    OfficeNow made;
    made.nowMs = nowMs;
    made.routing = routing(lines);
    for (const QString &ticket : waiting.split(' ', Qt::SkipEmptyParts)) {
        const QStringList parts = ticket.split(':');
        const CounterRouting::Head head{parts[1].toUInt(), nowMs - parts[2].toInt() * second};
        // The ticket's number is its place in the day's order.
        made.waiting.append(
            OfficeNow::Waiting{quint8(parts[0].toInt() - 1), head, quint16(head.order)});
    }
    for (const QString &clerk : clerks.split(' ', Qt::SkipEmptyParts)) {
        const QStringList parts = clerk.split(':');
        OfficeNow::Clerk &at = made.clerks[size_t(parts[0].toInt() - 1)];
        at.present = true;
        if (parts[1] != u"-")
            at.lastTakeMs = nowMs - parts[1].toInt() * second;
        if (parts.size() > 2)
            at.busyThroughMs = nowMs - parts[2].toInt() * second;
    }
    for (const QString &arrival : arrivals.split(' ', Qt::SkipEmptyParts)) {
        const QStringList parts = arrival.split(':');
        made.arrivalsPerMinute[size_t(parts[0].toInt() - 1)] = parts[1].toDouble();
    }
    return made;
}
} // namespace

class TestOfficeForecast : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void wait_data();
    void wait();
    void whatTheClerkWasSeenDoingCounts();
    void aPhonesWaitIsWorkedOutAgainAfterTenSeconds();
};

void TestOfficeForecast::wait_data() {
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QString>("waiting");
    QTest::addColumn<QString>("clerks");
    QTest::addColumn<QString>("arrivals");
    QTest::addColumn<int>("service");
    QTest::addColumn<int>("order");
    QTest::addColumn<int>("waitSeconds"); // -1: no wait can be told

    // Seen busy 20 s into a 60 s service: free in 40 s, then two services before it.
    QTest::newRow("one clerk, busy, two ahead") << ""
                                                << "1:1:50 1:2:40 1:3:30"
                                                << "1:20:0"
                                                << "" << 1 << 3 << 162;
    QTest::newRow("seen busy longer than any service: as long again") << ""
                                                                      << "1:3:100"
                                                                      << "1:90:0"
                                                                      << "" << 1 << 3 << 92;
    // A customer who waited 90 s for a counter that took nobody today: its clerk is busy
    // with something since he came, for as long again.
    QTest::newRow("waiting for a clerk who took nobody") << ""
                                                         << "1:1:90"
                                                         << "1:-"
                                                         << "" << 1 << 1 << 89;
    QTest::newRow("two free counters share a service, three ahead") << "1|1"
                                                                    << "1:1:0 1:2:0 1:3:0 1:4:0"
                                                                    << "1:- 2:-"
                                                                    << "" << 1 << 4 << 62;
    QTest::newRow("a counter serving two takes the older ticket of the other first")
        << "1,2"
        << "2:1:0 1:2:0"
        << "1:-"
        << "" << 1 << 2 << 62;
    QTest::newRow("another service's newer ticket waits behind") << "1,2"
                                                                 << "1:1:0 2:2:0"
                                                                 << "1:-"
                                                                 << "" << 1 << 1 << 2;
    QTest::newRow("a new ticket at the end") << ""
                                             << "1:1:0 1:2:0"
                                             << "1:-"
                                             << "" << 1 << 99 << 122;
    // Priority tickets come every 0.1 s: the counter takes them until the ticket has
    // waited out the three minutes' limit; the first take is 60 s from now.
    QTest::newRow("priority services go first up to the limit") << "1,2!|!3"
                                                                << "1:1:0"
                                                                << "1:0"
                                                                << "2:600" << 1 << 1 << 182;
    QTest::newRow("a counter away serves nobody") << "1|1"
                                                  << "1:1:0"
                                                  << "1:0"
                                                  << "" << 1 << 1 << 62;
    QTest::newRow("no clerk serves the service") << "1|1"
                                                 << "3:1:0"
                                                 << "1:- 2:-"
                                                 << "" << 3 << 1 << -1;
}

void TestOfficeForecast::wait() {
    QFETCH(QString, lines);
    QFETCH(QString, waiting);
    QFETCH(QString, clerks);
    QFETCH(QString, arrivals);
    QFETCH(int, service);
    QFETCH(int, order);
    QFETCH(int, waitSeconds);
    const OfficeNow now = office(lines, waiting, clerks, arrivals);
    const OfficePace pace{DurationSample({60 * second}), DurationSample({2 * second})};
    const std::optional<qint64> wait =
        OfficeForecast(now, pace).medianWaitMs(quint8(service - 1), quint32(order), 50, 1);
    QCOMPARE(wait ? int(*wait / second) : -1, waitSeconds);
}

void TestOfficeForecast::whatTheClerkWasSeenDoingCounts() {
    // Services of 30 or 90 s, as many of each; the clerk took a customer 40 s ago. Seen
    // busy since (by a customer taken elsewhere, or by one still waiting for 5 s), the
    // customer is one of the 90 s ones: the ticket waits 50 s, always. Not seen busy (the
    // ticket just came), the clerk is as likely free already (the 30 s ones) as not.
    const OfficePace pace{DurationSample({30 * second, 90 * second}), DurationSample({0})};
    for (const OfficeNow &seenBusy :
         {office("1|1", "1:1:0", "1:40:0", ""), office("", "1:1:5", "1:40", "")})
        for (const qint64 wait : OfficeForecast(seenBusy, pace).waits(0, 1, 1000, 7))
            QCOMPARE(wait, 50 * second);
    const OfficeNow perhapsFree = office("", "1:1:0", "1:40", "");
    const std::vector<qint64> waits = OfficeForecast(perhapsFree, pace).waits(0, 1, 4000, 7);
    QCOMPARE(waits.size(), size_t(4000));
    const auto freeNow = std::count(waits.begin(), waits.end(), qint64(0));
    QVERIFY2(std::abs(freeNow - 2000) < 150, qPrintable(QString::number(freeNow)));
    QCOMPARE(std::count(waits.begin(), waits.end(), 50 * second), 4000 - freeNow);
}

void TestOfficeForecast::aPhonesWaitIsWorkedOutAgainAfterTenSeconds() {
    // The clerk took a customer 29 s ago, and services take 60 s: the next in line waits
    // 31 s (1 minute, rounded) now, 22 s (under half a minute) 9 s on. Asked again within
    // 10 s, the snapshot gives the wait it worked out; after, it plays the office again.
    TicketSnapshot snapshot;
    snapshot.office = office("", "1:1:0", "1:29", "");
    snapshot.pace = {DurationSample({60 * second}), DurationSample({0})};
    QCOMPARE(snapshot.waitMinutes(0, 1, nowMs).value_or(-1), 1);
    QCOMPARE(snapshot.waitMinutes(0, 1, nowMs + 9 * second).value_or(-1), 1);
    const TicketSnapshot copy = snapshot; // as handed to the web thread
    QCOMPARE(copy.waitMinutes(0, 1, nowMs + 9 * second).value_or(-1), 1);
    QCOMPARE(copy.waitMinutes(0, 1, nowMs + 11 * second).value_or(-1), 0);
}

QTEST_GUILESS_MAIN(TestOfficeForecast)
#include "tst_officeforecast.moc"
