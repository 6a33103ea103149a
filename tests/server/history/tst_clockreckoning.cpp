// SPDX-License-Identifier: GPL-3.0-or-later
// The office's time beside the boot-time clock: a wall clock set ahead within one boot is
// not believed, a real night (suspended or not) and a reboot are, a clock set back is
// followed while the office day stays. And the day state keeps the latest reading for the
// next start of the same boot.
#include "server/history/clockreckoning.h"
#include "server/history/daystate.h"

#include <QtTest>

namespace {
const QDateTime midnight(QDate(2026, 3, 5), QTime(0, 0));

qint64 minutesToMs(qint64 minutes) {
    return minutes * 60 * 1000;
}
} // namespace

class TestClockReckoning : public QObject {
    Q_OBJECT

private slots:
    void officeDayFollowsTheRealTime_data();
    void officeDayFollowsTheRealTime();
    void theDayStateKeepsTheLatestReading();
};

void TestClockReckoning::officeDayFollowsTheRealTime_data() {
    // Each step is "wall/boot/up": the wall clock in minutes from the first day's
    // midnight, the boot's identity ("-": none known) and the boot-time clock in minutes.
    // What the office goes by at each step, in minutes from the same midnight, and the
    // office day (0 the first day), which never goes back.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("reckoned");
    QTest::addColumn<QString>("days");
    QTest::newRow("a day ahead for an hour, put right, then the next real morning")
        << "600/A/0 2040/A/1 2100/A/61 662/A/62 1920/A/1320"
        << "600 601 661 662 1920"
        << "0 0 0 0 1";
    QTest::newRow("a real night in the same boot, the machine suspended or not")
        << "1080/A/500 1920/A/1340"
        << "1080 1920"
        << "0 1";
    QTest::newRow("a reboot overnight") << "1080/A/500 1920/B/2"
                                        << "1080 1920"
                                        << "0 1";
    QTest::newRow("a reboot with the clock a day ahead is believed") << "600/A/0 2040/B/1"
                                                                     << "600 2040"
                                                                     << "0 1";
    QTest::newRow("no boot identity: the wall clock as it is") << "600/-/0 2040/-/1"
                                                               << "600 2040"
                                                               << "0 1";
    QTest::newRow("the clock set back across midnight") << "1441/A/0 1438/A/1 1445/A/8"
                                                        << "1441 1438 1445"
                                                        << "1 1 1";
    QTest::newRow("set right ahead within the slack after a boot") << "600/A/0 720/A/1"
                                                                   << "600 720"
                                                                   << "0 0";
    QTest::newRow("ahead a little more than the slack") << "1380/A/0 1502/A/1 1442/A/62"
                                                        << "1380 1381 1442"
                                                        << "0 0 1";
}

void TestClockReckoning::officeDayFollowsTheRealTime() {
    QFETCH(QString, steps);
    QFETCH(QString, reckoned);
    QFETCH(QString, days);
    const QStringList expectedMinutes = reckoned.split(QLatin1Char(' '));
    const QStringList expectedDays = days.split(QLatin1Char(' '));
    std::optional<ClockReading> reading;
    QDate officeDay;
    const QStringList all = steps.split(QLatin1Char(' '));
    QCOMPARE(all.size(), expectedMinutes.size());
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QStringList step = all[i].split(QLatin1Char('/'));
        const qint64 wallMs = midnight.toMSecsSinceEpoch() + minutesToMs(step[0].toLongLong());
        const BootTime boot{step[1] == "-" ? QByteArray() : step[1].toLatin1(),
                            minutesToMs(step[2].toLongLong())};
        reading = reckonTime(reading, wallMs, boot);
        QCOMPARE(reading->boot, boot);
        QCOMPARE((reading->ms - midnight.toMSecsSinceEpoch()) / 60000,
                 expectedMinutes[i].toLongLong());
        officeDay = std::max(officeDay, QDateTime::fromMSecsSinceEpoch(reading->ms).date());
        QCOMPARE(midnight.date().daysTo(officeDay), expectedDays[i].toLongLong());
    }
}

void TestClockReckoning::theDayStateKeepsTheLatestReading() {
    DayState state;
    state.folder = QStringLiteral("803-1f2e");
    HistoryItem issued;
    issued.uid = {QUuid::createUuid(), 1};
    issued.issue = issued.uid;
    issued.ticket = 1;
    issued.queue = 0;
    issued.at = midnight.addSecs(36000);
    issued.ms = issued.at.toMSecsSinceEpoch();
    state.append(issued);
    state.clock = ClockReading{{"0b5c5a3e-5d1f-4c1e-9a4b-3f1e2d3c4b5a", 12345678}, issued.ms};
    const QByteArray text = state.toText();
    const std::optional<DayState> read = DayState::fromText(text);
    QVERIFY(read);
    QCOMPARE(read->clock, state.clock);
    // A reader that stops at the end line reads the same state as before the clock line.
    QVERIFY(text.indexOf("clock ") > text.indexOf("end\r\n"));
    // A damaged clock line costs only the reading: the wall clock is believed at the next
    // start, and the day's events come back all the same.
    QByteArray damaged = text;
    damaged.replace(" 12345678 ", " 12x45678 ");
    const std::optional<DayState> withoutClock = DayState::fromText(damaged);
    QVERIFY(withoutClock);
    QVERIFY(!withoutClock->clock);
    QCOMPARE(withoutClock->events.size(), 1);
    // A state with no reading writes no line.
    state.clock.reset();
    QVERIFY(!state.toText().contains("clock "));
}

QTEST_GUILESS_MAIN(TestClockReckoning)
#include "tst_clockreckoning.moc"
