// SPDX-License-Identifier: GPL-3.0-or-later
// Customers at random moments at a rate that changes in steps: how the steps are
// written on the command line, and that the moments drawn are those of a Poisson process
// at each step's rate.
#include "tools/unitsim/arrivalschedule.h"
#include "tools/unitsim/simulatoroptions.h"

#include <cmath>
#include <QCommandLineParser>
#include <QRandomGenerator>
#include <QtTest>

// Reads arrival schedules from command-line text and then draws arrival moments from them. The
// parsing half sends each table row through SimulatorOptions and writes the steps back as text to
// compare. The drawing half calls nextArrivalMs() in a loop, feeding each moment back in until
// none is returned, and judges counts and gaps within tolerances. The generators have fixed seeds,
// so the same draws come on each run.
class TestArrivalSchedule : public QObject {
    Q_OBJECT
private slots:
    void commandLine_data();
    void commandLine();
    void arrivalsFollowEachStepsRate();
    void timedLastStepEndsTheArrivals();
};

void TestArrivalSchedule::commandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("steps"); // "rate/seconds" each, when read
    // A last step without seconds has no end and reads back as 0 seconds, so "1.5" becomes
    // "1.5/0".
    QTest::newRow("rush, then for ever")
        << QStringList{"--arrivals", "6:400,1.5"} << QString() << "6/400 1.5/0";
    QTest::newRow("one steady step") << QStringList{"--arrivals", "2"} << QString() << "2/0";
    QTest::newRow("quiet step, then a timed one")
        << QStringList{"--arrivals", "0:60,3:120"} << QString() << "0/60 3/120";
    const QString wrong = "--arrivals takes rates a minute with seconds, e.g. 6:400,1.5";
    QTest::newRow("a step before the last without seconds")
        << QStringList{"--arrivals", "6,1.5"} << wrong << QString();
    QTest::newRow("not a number") << QStringList{"--arrivals", "six:400"} << wrong << QString();
    QTest::newRow("negative rate") << QStringList{"--arrivals", "-1"} << wrong << QString();
    // Seconds typed as 0 are refused, although steps() reports 0 for a step without an end.
    QTest::newRow("zero seconds") << QStringList{"--arrivals", "6:0,1"} << wrong << QString();
    QTest::newRow("three fields") << QStringList{"--arrivals", "6:1:2"} << wrong << QString();
    QTest::newRow("empty") << QStringList{"--arrivals", ""} << wrong << QString();
    QTest::newRow("too fast") << QStringList{"--arrivals", "6001"} << wrong << QString();
    QTest::newRow("with --customers")
        << QStringList{"--arrivals", "6", "--customers", "3"}
        << "--customers and --arrivals exclude each other" << QString();
}

void TestArrivalSchedule::commandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    QFETCH(QString, steps);
    QCommandLineParser parser;
    SimulatorOptions::declare(parser);
    // parse() takes the first entry for the program name, so one is put before the row's
    // arguments.
    QVERIFY(parser.parse(QStringList{"unit-simulator"} + arguments));
    QString reason;
    const std::optional<SimulatorOptions> options = SimulatorOptions::read(parser, &reason);
    QCOMPARE(reason, error);
    QCOMPARE(options.has_value(), error.isEmpty());
    // Rows that expect an error end here, as there are no options to look into.
    if (!options)
        return;
    QStringList read;
    for (const ArrivalSchedule::Step &step : options->arrivals->steps())
        read << QStringLiteral("%1/%2").arg(step.perMinute).arg(step.seconds);
    QCOMPARE(read.join(' '), steps);
    QCOMPARE(options->customersPerMinute, 0.0);
}

// 60 a minute for 1000 s, nobody for 100 s, then 6 a minute for 10,000 s: about 1000
// arrivals in each busy step, none in the quiet one, and the gaps spread as a Poisson
// process's are (standard deviation equal to the mean), not evenly.
void TestArrivalSchedule::arrivalsFollowEachStepsRate() {
    const auto schedule = ArrivalSchedule::read("60:1000,0:100,6:10000");
    QVERIFY(schedule);
    QRandomGenerator random(7);
    struct Step {
        double endMs;
        QList<double> gaps;
        double last = -1;
    };
    // The ends add up in milliseconds: 1000 s, then 100 s more, then 10,000 s more gives
    // 11,100,000.
    QList<Step> steps{{1'000'000, {}}, {1'100'000, {}}, {11'100'000, {}}};
    double at = 0;
    while (const std::optional<double> next = schedule->nextArrivalMs(at, random)) {
        QVERIFY(*next > at);
        at = *next;
        qsizetype index = 0;
        // A moment exactly on a step's end counts for the next step.
        while (index < steps.size() && at >= steps[index].endMs)
            ++index;
        QVERIFY2(index < steps.size(), "an arrival after the last step");
        Step &step = steps[index];
        // Gaps are taken only within a step, so the wait across the quiet step does not distort
        // the mean of the third.
        if (step.last >= 0)
            step.gaps << at - step.last;
        step.last = at;
    }
    QCOMPARE(steps[1].gaps.size(), 0);
    // A single arrival would leave no gap either; only the untouched -1 shows that nobody came.
    QCOMPARE(steps[1].last, -1.0);
    for (const qsizetype index : {0, 2}) {
        const QList<double> &gaps = steps[index].gaps;
        QVERIFY2(gaps.size() > 900 && gaps.size() < 1100, qPrintable(QString::number(gaps.size())));
        double sum = 0;
        double squares = 0;
        for (const double gap : gaps) {
            sum += gap;
            squares += gap * gap;
        }
        const double mean = sum / double(gaps.size());
        // The root of the mean square less the squared mean; evenly spaced arrivals would give
        // about 0 here instead of the mean.
        const double deviation = std::sqrt(squares / double(gaps.size()) - mean * mean);
        // A minute is 60,000 ms, so 60 a minute means 1000 ms between arrivals and 6 a minute
        // 10,000 ms.
        const double expectedMean = index == 0 ? 1000 : 10000;
        QVERIFY2(std::abs(mean / expectedMean - 1) < 0.1, qPrintable(QString::number(mean)));
        QVERIFY2(std::abs(deviation / mean - 1) < 0.1, qPrintable(QString::number(deviation)));
    }
}

void TestArrivalSchedule::timedLastStepEndsTheArrivals() {
    const auto schedule = ArrivalSchedule::read("600:10");
    QVERIFY(schedule);
    QRandomGenerator random(3);
    double at = 0;
    int arrivals = 0;
    while (const std::optional<double> next = schedule->nextArrivalMs(at, random)) {
        at = *next;
        ++arrivals;
    }
    QVERIFY(at < 10'000);
    // 600 a minute for 10 s makes 100 expected arrivals with a standard deviation of 10, so the
    // limits lie three deviations away.
    QVERIFY2(arrivals > 70 && arrivals < 130, qPrintable(QString::number(arrivals)));
    // Asking from the very end of the last step must give nothing as well.
    QVERIFY(!schedule->nextArrivalMs(10'000, random));
}

QTEST_MAIN(TestArrivalSchedule)
#include "tst_arrivalschedule.moc"
