#include "server/core/commlog.h"
#include "server/core/serversettings.h"
#include "server/history/dayreport.h"
#include "server/history/dayreporttext.h"
#include "server/history/eventscsv.h"
#include "server/history/historydatabase.h"
#include "server/history/reportcommand.h"
#include "server/history/tickethistory.h"
#include "support/scriptedprompts.h"

#include <memory>
#include <QTemporaryDir>
#include <QtTest>

// The day's figures from a history with known times: counts, waiting-time median and
// 90th percentile, busiest hours, the printed tables and the CSV of the events.
class TestDayReport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void figuresPerService();
    void figuresPerCounter();
    void printsAlignedTables();
    void writesTheDaysEventsAsCsv();
    void reportCommand_data();
    void reportCommand();

private:
    QTemporaryDir dir;
    QSqlDatabase db;
    QDateTime now;
};

void TestDayReport::initTestCase() {
    QVERIFY(dir.isValid());
    ServerSettings settings(dir.path());
    ScriptedPrompts prompts;
    CommLog log(settings, prompts);
    {
        TicketHistory history(dir.path(), log, prompts);
        history.clock = [this] {
            return now;
        };
        const auto at = [this](const QString &time) {
            now = QDateTime(QDate(2026, 3, 5), QTime::fromString(time, "HH:mm:ss"));
        };
        now = QDateTime(QDate(2026, 3, 4), QTime(16, 0));
        history.beginRun();
        history.recordIssued(1, 0, 0, true); // the day before: not in the report
        history.endRun();
        at("08:00:00");
        history.beginRun();
        // Service 1: four tickets taken by counter 1 after 60, 120, 180 and 240 s.
        at("09:00:00"), history.recordIssued(1, 0, 0, true);
        at("09:01:00"), history.recordTaken(1, 0, 2);
        at("09:01:10"), history.recordAnnounced(1, 0, true, 1);
        at("09:01:30"), history.recordAnnounced(1, 0, false, 0);
        at("09:10:00"), history.recordIssued(2, 0, 0, true);
        at("09:12:00"), history.recordTaken(2, 0, 2);
        at("09:12:10"), history.recordAnnounced(2, 0, true, 1);
        at("09:20:00"), history.recordIssued(3, 0, 0, true);
        at("09:23:00"), history.recordTaken(3, 0, 2);
        // Service 2: ticket 5 still waits; ticket 6 served by counter 2 after 300 s and
        // its call deleted; counter 3 calls and repeats ticket 5.
        at("09:30:00"), history.recordIssued(5, 1, 0, true);
        at("09:40:00"), history.recordIssued(6, 1, 1, false);
        at("09:45:00"), history.recordTaken(6, 1, 2);
        at("09:45:30"), history.recordDeleted(6, 1);
        at("09:50:00"), history.recordCalled(5, 2, 2);
        at("09:51:00"), history.recordRepeated(5, 2, 2);
        at("10:05:00"), history.recordIssued(4, 0, 0, true);
        at("10:09:00"), history.recordTaken(4, 0, 2);
        history.endRun();
    }
    QString error;
    db = historydatabase::open(dir.filePath("history.sqlite"), "report", true, error);
    QVERIFY2(db.isOpen(), qPrintable(error));
}

void TestDayReport::cleanupTestCase() {
    db = QSqlDatabase();
    historydatabase::close("report");
}

void TestDayReport::figuresPerService() {
    QString error;
    const std::optional<DayReport> report = readDayReport(db, QDate(2026, 3, 5), error);
    QVERIFY2(report, qPrintable(error));
    QCOMPARE(report->services.size(), 3);

    const DayReport::Service &first = report->services[0];
    QCOMPARE(first.index, 0);
    QCOMPARE(first.issued, 4);
    QCOMPARE(first.served, 4);
    QCOMPARE(first.deleted, 0);
    QCOMPARE(first.waiting, 0);
    QCOMPARE(first.wait.median, std::optional<double>(150)); // 60 120 | 180 240
    QCOMPARE(first.wait.p90, std::optional<double>(240));    // rank 4 of 4
    QCOMPARE(first.busiest.hour, 9);
    QCOMPARE(first.busiest.tickets, 3);

    const DayReport::Service &second = report->services[1];
    QCOMPARE(second.index, 1);
    QCOMPARE(second.issued, 2);
    QCOMPARE(second.served, 1);
    QCOMPARE(second.deleted, 1);
    QCOMPARE(second.waiting, 1);
    QCOMPARE(second.wait.median, std::optional<double>(300));

    const DayReport::Service &all = report->services[2];
    QCOMPARE(all.index, -1);
    QCOMPARE(all.issued, 6);
    QCOMPARE(all.served, 5);
    QCOMPARE(all.waiting, 1);
    QCOMPARE(all.wait.median, std::optional<double>(180)); // 60 120 180 240 300
    QCOMPARE(all.wait.p90, std::optional<double>(300));    // rank 5 of 5
    QCOMPARE(all.busiest.hour, 9);
    QCOMPARE(all.busiest.tickets, 5);

    const std::optional<DayReport> quiet = readDayReport(db, QDate(2026, 3, 6), error);
    QVERIFY(quiet);
    QVERIFY(quiet->services.isEmpty());
    QVERIFY(quiet->counters.isEmpty());
}

void TestDayReport::figuresPerCounter() {
    QString error;
    const std::optional<DayReport> report = readDayReport(db, QDate(2026, 3, 5), error);
    QVERIFY2(report, qPrintable(error));
    QCOMPARE(report->counters.size(), 3);

    const DayReport::Counter &first = report->counters[0];
    QCOMPARE(first.index, 0);
    QCOMPARE(first.served, 4);
    QCOMPARE(first.announced, 2); // the third never reached the line
    QCOMPARE(first.wait.median, std::optional<double>(150));
    QCOMPARE(first.busiest.hour, 9);
    QCOMPARE(first.busiest.tickets, 3);

    const DayReport::Counter &second = report->counters[1];
    QCOMPARE(second.served, 1);
    QCOMPARE(second.deleted, 1);
    QCOMPARE(second.wait.p90, std::optional<double>(300));

    const DayReport::Counter &third = report->counters[2];
    QCOMPARE(third.index, 2);
    QCOMPARE(third.served, 0);
    QCOMPARE(third.called, 1);
    QCOMPARE(third.repeated, 1);
    QVERIFY(!third.wait.median);
    QCOMPARE(third.busiest.hour, -1);
}

void TestDayReport::printsAlignedTables() {
    QString error;
    const std::optional<DayReport> report = readDayReport(db, QDate(2026, 3, 5), error);
    QVERIFY2(report, qPrintable(error));
    const QStringList lines = dayReportText(*report).split('\n');
    QCOMPARE(
        lines.mid(0, 6),
        (QStringList{
            "Tickets of 2026-03-05",
            "",
            "Service  Issued  Served  Deleted  Waiting  Median wait  90% wait     Busiest hour",
            "1             4       4        0        0         2:30      4:00  09:00-10:00 (3)",
            "2             2       1        1        1         5:00      5:00  09:00-10:00 (2)",
            "All           6       5        1        1         3:00      5:00  09:00-10:00 (5)",
        }));
    QCOMPARE(lines.mid(7, 4),
             (QStringList{
                 "Counter  Served  Called  Repeated  Deleted  Announced  Median wait  90% wait  "
                 "   Busiest hour",
                 "1             4       0         0        0          2         2:30      4:00  "
                 "09:00-10:00 (3)",
                 "2             1       0         0        1          0         5:00      5:00  "
                 "09:00-10:00 (1)",
                 "3             0       1         1        0          0            -         -  "
                 "              -",
             }));
}

void TestDayReport::writesTheDaysEventsAsCsv() {
    QString text;
    QTextStream out(&text);
    QString error;
    QVERIFY2(writeEventsCsv(db, QDate(2026, 3, 5), out, error), qPrintable(error));
    out.flush();
    const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1 + 17);
    QCOMPARE(lines[0], "time,event,ticket,service,counter,ahead,sent,announcements_left,issued_at");
    QCOMPARE(lines[1], "2026-03-05 09:00:00.000,issued,1,1,,0,1,,2026-03-05 09:00:00.000");
    QCOMPARE(lines[2], "2026-03-05 09:01:00.000,taken,1,1,1,,,2,2026-03-05 09:00:00.000");
    QCOMPARE(lines[4], "2026-03-05 09:01:30.000,announced,1,1,1,,0,0,2026-03-05 09:00:00.000");
    QCOMPARE(lines[13], "2026-03-05 09:45:30.000,deleted,6,2,2,,,,2026-03-05 09:40:00.000");
    QCOMPARE(lines[14], "2026-03-05 09:50:00.000,called,5,2,3,,,2,2026-03-05 09:30:00.000");
}

void TestDayReport::reportCommand_data() {
    QTest::addColumn<bool>("withHistory");
    QTest::addColumn<QString>("day");
    QTest::addColumn<bool>("csv");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("outStart");
    QTest::addColumn<QString>("errStart");
    QTest::newRow("report") << true << "2026-03-05" << false << 0 << "Tickets of 2026-03-05\n"
                            << "";
    QTest::newRow("csv") << true << "2026-03-05" << true << 0 << "time,event,"
                         << "";
    QTest::newRow("bad date") << true << "5.3.2026" << false << 2 << ""
                              << "Not a date: 5.3.2026";
    QTest::newRow("no history") << false << "" << false << 1 << ""
                                << "Cannot read the ticket history";
}

void TestDayReport::reportCommand() {
    QFETCH(bool, withHistory);
    QFETCH(QString, day);
    QFETCH(bool, csv);
    QFETCH(int, code);
    QFETCH(QString, outStart);
    QFETCH(QString, errStart);
    QTemporaryDir empty;
    QString outText;
    QString errText;
    QTextStream out(&outText);
    QTextStream err(&errText);
    QCOMPARE(runHistoryReport(withHistory ? dir.path() : empty.path(), day, csv, out, err), code);
    out.flush();
    err.flush();
    QVERIFY2(outStart.isEmpty() ? outText.isEmpty() : outText.startsWith(outStart),
             qPrintable(outText));
    QVERIFY2(errStart.isEmpty() ? errText.isEmpty() : errText.startsWith(errStart),
             qPrintable(errText));
    // Reading never creates a history where there was none.
    QVERIFY(!QFile::exists(empty.filePath("history.sqlite")));
}

QTEST_GUILESS_MAIN(TestDayReport)
#include "tst_dayreport.moc"
