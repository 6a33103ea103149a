// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/core/commlog.h"
#include "server/core/officenames.h"
#include "server/core/serversettings.h"
#include "server/history/dayreport.h"
#include "server/history/dayreporttables.h"
#include "server/history/dayreporttext.h"
#include "server/history/eventscsv.h"
#include "server/history/historydatabase.h"
#include "server/history/reportcommand.h"
#include "server/history/reportofficenames.h"
#include "server/history/tickethistory.h"
#include "support/scriptedprompts.h"
#include "support/server/officedayhistory.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using Seconds = std::optional<double>;
// QTest::addColumn and QFETCH carry their values in a QVariant, which needs the type declared to
// Qt. An empty Seconds stands for "no figure", such as the median of no samples, and never
// compares equal to zero seconds.
Q_DECLARE_METATYPE(Seconds)

// The day's figures from a history whose waits are known to the second (see
// OfficeDayHistory): waits to the first call that went out, service times between a
// counter's calls, what became of the tickets, the printed report and the CSV.
class TestDayReport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void durations_data();
    void durations();
    void figuresPerService_data();
    void figuresPerService();
    void figuresPerCounter_data();
    void figuresPerCounter();
    void waitingNowOnlyForToday_data();
    void waitingNowOnlyForToday();
    void aDayWithoutTickets();
    void aTicketCountsOnItsIssueDayInEveryTable();
    void aCustomerSentOnIsCountedOnceAndTheCountersAddUp();
    void printsTheTablesWithNamesUnitsAndLegend();
    void writesTheDaysEventsAsCsv();
    void reportCommand_data();
    void reportCommand();

private:
    DayReport reportOf(QDate day, QDate today);

    // Holds history.sqlite and the text tables that initTestCase() puts there. A test that has to
    // change the history works on a copy, because the figures expected elsewhere depend on this
    // one staying as written.
    QTemporaryDir dir;
    // The connection named "report", opened for reading only and shared by the tests that read the
    // sample day.
    QSqlDatabase db;
};

// Qt Test runs this once before the tests and skips them all if it fails, so the tests rely on the
// folder, the sample history and the connection without checking them again.
void TestDayReport::initTestCase() {
    QVERIFY(dir.isValid());
    // The helper returns its error text; an empty string means that the history was written.
    const QString error = OfficeDayHistory::write(dir.path(), true);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QString openError;
    // The true asks for a read-only connection; waitingNowOnlyForToday() passes false to get a
    // writable one.
    db = historydatabase::open(dir.filePath("history.sqlite"), "report", true, openError);
    QVERIFY2(db.isOpen(), qPrintable(openError));
}

void TestDayReport::cleanupTestCase() {
    // A QSqlDatabase member keeps its connection in use, so it is replaced by an empty handle
    // before the connection is closed. In the other order Qt would be asked to drop a connection
    // that still has a user.
    db = QSqlDatabase();
    historydatabase::close("report");
}

// Reads one day's report over the shared connection. QVERIFY leaves the function with a plain
// return and so can't stand in one that returns a value; a report that can't be read therefore
// ends the whole run through qFatal.
DayReport TestDayReport::reportOf(QDate day, QDate today) {
    QString error;
    const std::optional<DayReport> report = readDayReport(db, day, today, error);
    if (!report)
        qFatal("cannot read the report: %s", qPrintable(error));
    return *report;
}

void TestDayReport::durations_data() {
    QTest::addColumn<QList<double>>("samples");
    QTest::addColumn<Seconds>("median");
    QTest::addColumn<Seconds>("p90");
    // No samples give empty figures, not zeros: a service that called nobody must not look like
    // one without any wait.
    QTest::newRow("none") << QList<double>{} << Seconds{} << Seconds{};
    QTest::newRow("one") << QList<double>{42} << Seconds(42) << Seconds(42);
    QTest::newRow("two: the mean, the larger")
        << QList<double>{30, 10} << Seconds(20) << Seconds(30);
    QTest::newRow("ten: rank 9 of 10")
        << QList<double>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1} << Seconds(5.5) << Seconds(9);
    QTest::newRow("eleven: rank 10 of 11")
        << QList<double>{11, 1, 10, 2, 9, 3, 8, 4, 7, 5, 6} << Seconds(6) << Seconds(10);
    // The samples run from 21 down to 1, so the order matters: the 19th as listed is 3, and only
    // after sorting is it the expected 19.
    QTest::newRow("twenty-one: rank 19") << [] {
        QList<double> samples;
        for (int i = 21; i >= 1; --i)
            samples.append(i);
        return samples;
    }() << Seconds(11) << Seconds(19);
}

// Hands the samples over in the order of the row, so durationsOf() has to do the sorting itself.
void TestDayReport::durations() {
    QFETCH(QList<double>, samples);
    QFETCH(Seconds, median);
    QFETCH(Seconds, p90);
    const DayReport::Durations found = durationsOf(samples);
    QCOMPARE(found.median, median);
    QCOMPARE(found.p90, p90);
}

// Each row describes one line of the services table: the two services with tickets, then the
// total. The total's counts are the sums of the services' (5 + 3 issued, 3 + 3 called), but its
// median is taken over all waits together: (135 + 260) / 2 = 197.5, not the mean of 135 and 310.
void TestDayReport::figuresPerService_data() {
    // Position in report.services, which differs from the service's own index in the last row: the
    // total stands third and has index -1.
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("index");
    // Never called is what remains of issued after called: 5 - 3 = 2 for service 1 and 3 - 3 = 0
    // for service 2. Taken can exceed called, as with service 1's 4 against 3, since a ticket may
    // be taken without a call going out.
    QTest::addColumn<QList<int>>("counts"); // issued, called, taken, deleted, never called
    QTest::addColumn<Seconds>("median");
    QTest::addColumn<Seconds>("p90");
    QTest::addColumn<QList<int>>("busiest"); // hour, tickets
    // Waits 70, 135, 260; #3 never reached the displays, nor did the second run's #1.
    QTest::newRow("service 1") << 0 << 0 << QList<int>{5, 3, 4, 0, 2} << Seconds(135)
                               << Seconds(260) << QList<int>{9, 3};
    // Waits 1210 (a call by number), 310, and 120 for the call the stepped-back clock
    // stamped before the ticket's issue: the history counts it from the take before it.
    QTest::newRow("service 2") << 1 << 1 << QList<int>{3, 3, 2, 1, 0} << Seconds(310)
                               << Seconds(1210) << QList<int>{9, 2};
    // 70 120 135 | 260 310 1210
    QTest::newRow("all") << 2 << -1 << QList<int>{8, 6, 6, 1, 2} << Seconds(197.5) << Seconds(1210)
                         << QList<int>{9, 5};
}

// Today is the reported day itself here; the figures compared don't include the number still
// waiting, which has a test of its own.
void TestDayReport::figuresPerService() {
    QFETCH(int, row);
    QFETCH(int, index);
    QFETCH(QList<int>, counts);
    QFETCH(Seconds, median);
    QFETCH(Seconds, p90);
    QFETCH(QList<int>, busiest);
    const DayReport report = reportOf(OfficeDayHistory::day, OfficeDayHistory::day);
    // Checked before the list is indexed, so a missing row fails the test instead of reading past
    // the end.
    QCOMPARE(report.services.size(), 3);
    const DayReport::Service &service = report.services[row];
    QCOMPARE(service.index, index);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments. One list per row also shows all the counts together when one of them is wrong.
    QCOMPARE((QList<int>{service.issued, service.called, service.taken, service.deleted,
                         service.neverCalled}),
             counts);
    QCOMPARE(service.wait.median, median);
    QCOMPARE(service.wait.p90, p90);
    QCOMPARE((QList<int>{service.busiest.hour, service.busiest.tickets}), busiest);
}

// Service time is the gap between two successive calls of one counter, so the last call has none:
// counter 1's three calls give 665 s and 3425 s, whose mean is the median 2045. Calls by number
// count for these gaps even where no ticket had the number. The first calls, 3 + 2 + 1, add up to
// the 6 tickets called in the services table.
void TestDayReport::figuresPerCounter_data() {
    QTest::addColumn<int>("row");
    // first calls, taken, called by number, repeated, deleted, sent on, announcements sent
    QTest::addColumn<QList<int>>("counts");
    QTest::addColumn<QList<Seconds>>("waits");    // median, p90
    QTest::addColumn<QList<Seconds>>("services"); // median, p90
    // Where hours tie the earlier one is expected: counter 2 has no hour with more than one call,
    // and 9 is its first.
    QTest::addColumn<QList<int>>("busiest");      // hour, calls
    // Calls at 09:01:10, 09:12:15 and 10:09:20: 665 s and 3425 s apart.
    QTest::newRow("counter 1") << 0 << QList<int>{3, 4, 0, 0, 0, 0, 4} << QList<Seconds>{135, 260}
                               << QList<Seconds>{2045, 3425} << QList<int>{9, 2};
    // Calls at 09:45:10, 11:02:00 (the stepped-back 10:59:00 counts from the take before
    // it) and 11:20:05: 4610 s and 1085 s apart. #5, which it called second, was first
    // called by counter 3: its call and its wait are counter 3's.
    QTest::newRow("counter 2") << 1 << QList<int>{2, 2, 1, 0, 1, 0, 3} << QList<Seconds>{215, 310}
                               << QList<Seconds>{2847.5, 4610} << QList<int>{9, 1};
    // Calls by number at 09:50:10 and 11:10:05 (#42, which no ticket had, so no ticket
    // was called); the repeat is not a new call.
    QTest::newRow("counter 3") << 2 << QList<int>{1, 0, 2, 1, 0, 0, 3} << QList<Seconds>{1210, 1210}
                               << QList<Seconds>{4795, 4795} << QList<int>{9, 1};
}

// Every counter of the sample day has a row, in order, so the row number serves as the expected
// index too.
void TestDayReport::figuresPerCounter() {
    QFETCH(int, row);
    QFETCH(QList<int>, counts);
    QFETCH(QList<Seconds>, waits);
    QFETCH(QList<Seconds>, services);
    QFETCH(QList<int>, busiest);
    const DayReport report = reportOf(OfficeDayHistory::day, OfficeDayHistory::day);
    QCOMPARE(report.counters.size(), 3);
    const DayReport::Counter &counter = report.counters[row];
    QCOMPARE(counter.index, row);
    QCOMPARE((QList<int>{counter.calls, counter.taken, counter.calledByNumber, counter.repeated,
                         counter.deleted, counter.transferred, counter.announced}),
             counts);
    // Waits and service times are separate figures: the first run from the ticket's issue to its
    // first call, the second from call to call at the counter.
    QCOMPARE((QList<Seconds>{counter.wait.median, counter.wait.p90}), waits);
    QCOMPARE((QList<Seconds>{counter.service.median, counter.service.p90}), services);
    QCOMPARE((QList<int>{counter.busiest.hour, counter.busiest.tickets}), busiest);
}

// The reported day is the same in every row; only what counts as today, and how the last run
// ended, changes.
void TestDayReport::waitingNowOnlyForToday_data() {
    QTest::addColumn<QDate>("today");
    QTest::addColumn<bool>("stoppedInOrder");
    QTest::addColumn<bool>("newDayAfter");
    QTest::addColumn<QList<Seconds>>("waiting"); // service 1, service 2, all
    // The day's queues survive any stop: #5 of the first run, never taken, still waits
    // beside #1 of the second, whether the server runs or stopped in order.
    QTest::newRow("today, server running")
        << OfficeDayHistory::day << false << false << QList<Seconds>{1, 1, 2};
    QTest::newRow("today, stopped in order")
        << OfficeDayHistory::day << true << false << QList<Seconds>{1, 1, 2};
    // The operator started a new day after the last ticket: nobody waits any more.
    QTest::newRow("today, a new day started since")
        << OfficeDayHistory::day << true << true << QList<Seconds>{0, 0, 0};
    // Today is one day after the reported day. Three empty values are expected and not three
    // zeros: for a past day the report has nothing to say about who waits, while after a new day
    // it knows that nobody does.
    QTest::newRow("a past day") << OfficeDayHistory::day.addDays(1) << false << false
                                << QList<Seconds>{{}, {}, {}};
}

void TestDayReport::waitingNowOnlyForToday() {
    QFETCH(QDate, today);
    QFETCH(bool, stoppedInOrder);
    QFETCH(bool, newDayAfter);
    QFETCH(QList<Seconds>, waiting);
    // The rows alter the history, and the shared connection is read-only, so each row gets its own
    // copy of the file and its own connection.
    QTemporaryDir copy;
    QVERIFY(QFile::copy(dir.filePath("history.sqlite"), copy.filePath("history.sqlite")));
    {
        QString error;
        QSqlDatabase writable =
            historydatabase::open(copy.filePath("history.sqlite"), "copy", false, error);
        QVERIFY2(writable.isOpen(), qPrintable(error));
        // Only a run without an end gets one, so the runs that stopped in order before it keep
        // their times.
        if (stoppedInOrder)
            QVERIFY(QSqlQuery(writable).exec("UPDATE runs SET ended = '2026-03-05 18:00:00.000' "
                                             "WHERE ended IS NULL"));
        // Copies run, day, time and origin from the event with the highest seq and adds one to ms
        // and to seq. The new event thus comes after everything else of the day and has a seq that
        // its origin has not used. Ticket 0 is there because a new day belongs to no ticket.
        if (newDayAfter)
            QVERIFY(QSqlQuery(writable).exec(
                "INSERT INTO events (run, day, at, ms, kind, ticket, origin, seq) SELECT run, "
                "day, at, ms + 1, 'newday', 0, origin, seq + 1 FROM events ORDER BY seq DESC "
                "LIMIT 1"));
        // Reads over the writable connection, so the report sees the rows just changed.
        const std::optional<DayReport> report =
            readDayReport(writable, OfficeDayHistory::day, today, error);
        QVERIFY2(report, qPrintable(error));
        QList<Seconds> found;
        // The order of the list is the order of the expected values: service 1, service 2, total.
        // An empty waitingNow stays empty in the converted list and does not turn into 0.
        for (const DayReport::Service &service : report->services)
            found.append(service.waitingNow ? Seconds(*service.waitingNow) : Seconds());
        QCOMPARE(found, waiting);
    }
    // Comes after the inner block, when the handle and the queries on this connection are gone.
    historydatabase::close("copy");
}

// Two days after the sample day nothing was issued. The lists are then empty, without even a total
// row, and the text is the title and one sentence instead of tables of zeros. The null QDate as
// today matches no day.
void TestDayReport::aDayWithoutTickets() {
    const DayReport quiet = reportOf(OfficeDayHistory::day.addDays(2), QDate());
    QVERIFY(quiet.services.isEmpty());
    QVERIFY(quiet.counters.isEmpty());
    QCOMPARE(dayReportText(quiet, OfficeNames{}),
             "Statisztika – 2026-03-07\n\nEzen a napon nem adtak ki sorszámot.\n");
}

// Dating each event by its own time would give the evening one issued ticket and no call, and the
// next day two calls for one ticket. Both days must instead show exactly one of each, in the
// services table and in the counters table alike.
void TestDayReport::aTicketCountsOnItsIssueDayInEveryTable() {
    // Ticket 1 is issued a minute before midnight and taken and called after it; ticket
    // 2 is issued and called the next day.
    QTemporaryDir folder;
    const QDate evening(2026, 3, 9);
    {
        ServerSettings settings(folder.path());
        ScriptedPrompts prompts;
        CommLog log(settings, prompts);
        TicketHistory history(folder.path(), log);
        QDateTime now(evening, QTime(23, 59));
        // The history takes its time from this function. The lambda holds a reference to now, so
        // every step forward below is what the next record is stamped with.
        history.clock = [&now] {
            return now;
        };
        history.beginRun();
        history.recordIssued(1, 0, 0, true);
        // Two minutes take the clock from 23:59 to 00:01 of the next day; this is also the wait
        // expected of ticket 1.
        now = now.addSecs(120);
        history.recordTaken(1, 0, 1);
        history.recordAnnounced(1, 0, true, 0);
        now = now.addSecs(60);
        history.recordIssued(2, 0, 0, true);
        history.recordTaken(2, 0, 1);
        history.recordAnnounced(2, 0, true, 0);
        // Ends the run in order before the file is opened for reading below.
        history.endRun();
    }
    QString error;
    QSqlDatabase days =
        historydatabase::open(folder.filePath("history.sqlite"), "days", true, error);
    QVERIFY2(days.isOpen(), qPrintable(error));
    // Each day is read as if it were today.
    for (const QDate day : {evening, evening.addDays(1)}) {
        const std::optional<DayReport> report = readDayReport(days, day, day, error);
        QVERIFY2(report, qPrintable(error));
        // The one service that had tickets and the total.
        QCOMPARE(report->services.size(), 2);
        const DayReport::Service &all = report->services.last();
        QCOMPARE((QList<int>{all.issued, all.called, all.taken, all.neverCalled}),
                 (QList<int>{1, 1, 1, 0}));
        QCOMPARE(report->counters.size(), 1);
        const DayReport::Counter &counter = report->counters.first();
        QCOMPARE((QList<int>{counter.calls, counter.taken, counter.announced}),
                 (QList<int>{1, 1, 1}));
        // Ticket 1 waited from 23:59 to 00:01, 120 s across midnight. Ticket 2 was issued and
        // called without the clock moving, so its wait is 0 and not an empty figure.
        QCOMPARE(all.wait.median, Seconds(day == evening ? 120 : 0));
    }
    days = QSqlDatabase();
    historydatabase::close("days");
}

void TestDayReport::aCustomerSentOnIsCountedOnceAndTheCountersAddUp() {
    // Counter 1 calls ticket 1 and sends him on to service 2, where counter 2 calls him;
    // counter 3 calls a number nobody was given.
    QTemporaryDir folder;
    const QDate day(2026, 3, 9);
    {
        ServerSettings settings(folder.path());
        ScriptedPrompts prompts;
        CommLog log(settings, prompts);
        TicketHistory history(folder.path(), log);
        QDateTime now(day, QTime(9, 0));
        history.clock = [&now] {
            return now;
        };
        history.beginRun();
        history.recordIssued(1, 0, 0, true);
        history.recordIssued(2, 1, 0, true);
        now = now.addSecs(60);
        history.recordTaken(1, 0, 1);
        history.recordAnnounced(1, 0, true, 0);
        now = now.addSecs(60);
        history.recordTransferred(1, 0, 1);
        // The fourth argument names the queue the ticket is taken from, counted from zero: queue 1
        // is service 2, where the transfer put ticket 1.
        history.recordTaken(1, 1, 1, 1);
        history.recordAnnounced(1, 1, true, 0);
        // Nobody holds 99, so this announcement is no ticket's first call. It still gives counter
        // 3 a row in the report.
        history.recordCalled(99, 2, 1);
        history.recordAnnounced(99, 2, true, 0);
        history.endRun();
    }
    QString error;
    QSqlDatabase days =
        historydatabase::open(folder.filePath("history.sqlite"), "sent", true, error);
    QVERIFY2(days.isOpen(), qPrintable(error));
    const std::optional<DayReport> report = readDayReport(days, day, day, error);
    QVERIFY2(report, qPrintable(error));
    const DayReport::Service &all = report->services.last();
    // Ticket 2 is the one never called and the one still waiting. waitingNow can be dereferenced
    // because the day is read as today.
    QCOMPARE((QList<int>{all.issued, all.called, all.neverCalled, *all.waitingNow}),
             (QList<int>{2, 1, 1, 1}));
    // Sent on once, counted once, under the service he took his ticket for.
    QCOMPARE((QList<int>{report->services[0].transferred, report->services[1].transferred,
                         all.transferred}),
             (QList<int>{1, 0, 1}));
    QCOMPARE(all.wait.median, Seconds(60)); // to his first call
    QCOMPARE(report->counters.size(), 3);
    // The counters' first calls must add up to the tickets called: 1 + 0 + 0 = 1. Counting every
    // announcement would give 3.
    int calls = 0;
    for (const DayReport::Counter &counter : report->counters)
        calls += counter.calls;
    QCOMPARE(calls, all.called);
    const DayReport::Counter &first = report->counters[0];
    const DayReport::Counter &second = report->counters[1];
    QCOMPARE((QList<int>{first.calls, first.taken, first.transferred}), (QList<int>{1, 1, 1}));
    // Counter 2 took the customer, but his first call was counter 1's, so it has a take and no
    // call. The transfer belongs to the counter that sent him on.
    QCOMPARE((QList<int>{second.calls, second.taken, second.transferred}), (QList<int>{0, 1, 0}));
    QCOMPARE(report->counters[2].calls, 0);
    days = QSqlDatabase();
    historydatabase::close("sent");
}

// Compares the services table to the character, since its column widths are part of the result,
// and the later tables by their rows and values.
void TestDayReport::printsTheTablesWithNamesUnitsAndLegend() {
    const DayReport report = reportOf(OfficeDayHistory::day, OfficeDayHistory::day);
    const QStringList lines =
        dayReportText(report, readOfficeNames(dir.path())).split(QLatin1Char('\n'));
    QCOMPARE(lines.mid(0, 3), (QStringList{"Statisztika – 2026-03-05", "", "Szolgáltatások"}));
    // Waits of service 1: 2:15 and 4:20; of all: 197.5 s, rounded to 3:18.
    QCOMPARE(lines.mid(3, 4),
             (QStringList{
                 "Szolgáltatás   Kiadott  Behívott  Sorból hívott  Törölt  Átirányított"
                 "  Nem hívott  Most vár  Várakozás (medián)  Várakozás (90%)         Csúcsóra",
                 "1. Befizetés         5         3              4       0             0"
                 "           2         1           2:15 perc        4:20 perc  09:00–10:00 (3)",
                 "2. Ügyintézés        3         3              2       1             0"
                 "           0         1           5:10 perc       20:10 perc  09:00–10:00 (2)",
                 "Összesen             8         6              6       1             0"
                 "           2         2           3:18 perc       20:10 perc  09:00–10:00 (5)",
             }));
    // Every column is explained under its table.
    QVERIFY(lines.contains("  Nem hívott: kiadott sorszámok, amelyeket egyszer sem hívtak be"));
    const qsizetype counters = lines.indexOf("Pultok");
    // indexOf gives -1 for a missing heading, which would make the offsets below point at
    // unrelated lines.
    QVERIFY(counters > 0);
    // The line after the heading holds the column titles, so counter 1 stands two lines below the
    // heading and counter 3 four.
    QVERIFY(lines[counters + 2].startsWith("1. Kovács Anna"));
    QVERIFY(lines[counters + 4].startsWith("3. Tóth Éva"));
    const qsizetype times = lines.indexOf("Idők pultonként");
    QVERIFY(times > counters);
    // simplified() reduces the padding to single spaces, leaving the values to compare: median and
    // 90% wait, then median and 90% service time. 2045 s is 34:05 and 3425 s is 57:05.
    QCOMPARE(lines[times + 2].simplified(), "1. Kovács Anna 2:15 perc 4:20 perc 34:05 perc "
                                            "57:05 perc");
    // 2847.5 s rounds up to 47:28. Minutes go on past 60, so 4610 s is 76:50 and not an hour and
    // some minutes.
    QCOMPARE(lines[times + 3].simplified(), "2. Szabó Péter 3:35 perc 5:10 perc 47:28 perc "
                                            "76:50 perc");
}

// Picks lines that between them cover the ways fields stay empty. An empty field means that the
// event has no such value, which is not the same as 0.
void TestDayReport::writesTheDaysEventsAsCsv() {
    QString text;
    QTextStream out(&text);
    QString error;
    QVERIFY2(writeEventsCsv(db, OfficeDayHistory::day, out, error), qPrintable(error));
    // The stream may still hold text back; without the flush the string could be short of its last
    // lines.
    out.flush();
    const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1 + 32);
    QCOMPARE(lines[0], "time,event,ticket,service,counter,ahead,sent,announcements_left,issued_at");
    QCOMPARE(lines[1], "2026-03-05 09:00:00.000,issued,1,1,,0,1,,2026-03-05 09:00:00.000");
    QCOMPARE(lines[2], "2026-03-05 09:01:00.000,taken,1,1,1,,,2,2026-03-05 09:00:00.000");
    // The sent field is 0: this announcement did not go out. That is why ticket 2's wait runs to
    // 09:12:15, which gives the 135 s of the services table, and not to this time.
    QCOMPARE(lines[7], "2026-03-05 09:12:05.000,announced,2,1,1,,0,1,2026-03-05 09:10:00.000");
    QCOMPARE(lines[17], "2026-03-05 09:45:30.000,deleted,6,2,2,,,,2026-03-05 09:40:00.000");
    // A call by number still finds its ticket, so service and issue time are filled in; for 42
    // further down, a number no ticket had, both stay empty.
    QCOMPARE(lines[18], "2026-03-05 09:50:00.000,called,5,2,3,,,1,2026-03-05 09:30:00.000");
    QCOMPARE(lines[28], "2026-03-05 11:10:00.000,called,42,,3,,,1,");
}

// Exit code 0 is a report, 1 a history that can't be read, 2 a day that can't be understood. An
// empty outHas or errStart is a demand too: that stream must then stay empty.
void TestDayReport::reportCommand_data() {
    QTest::addColumn<bool>("withHistory");
    QTest::addColumn<bool>("withTexts");
    QTest::addColumn<QString>("day");
    QTest::addColumn<bool>("csv");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("outHas");
    QTest::addColumn<QString>("errStart");
    // The leading line break ties the text to the start of a line, so the row must begin with the
    // service's number and name.
    QTest::newRow("report with the office's names")
        << true << true << "2026-03-05" << false << 0 << "\n2. Ügyintézés        3"
        << "";
    // A missing text table opens no box and stops nothing: services go by number.
    QTest::newRow("report without text tables")
        << true << false << "2026-03-05" << false << 0 << "\n2                   3"
        << "";
    QTest::newRow("csv") << true << true << "2026-03-05" << true << 0 << "time,event,"
                         << "";
    // The history is there and readable, so the code 2 comes from the date alone.
    QTest::newRow("bad date") << true << true << "5.3.2026" << false << 2 << ""
                              << "Not a date: 5.3.2026";
    QTest::newRow("no history") << false << true << "" << false << 1 << ""
                                << "Cannot read the ticket history";
}

// Builds a folder with just the files the row asks for and runs the command on it as a whole: exit
// code, output and errors.
void TestDayReport::reportCommand() {
    QFETCH(bool, withHistory);
    QFETCH(bool, withTexts);
    QFETCH(QString, day);
    QFETCH(bool, csv);
    QFETCH(int, code);
    QFETCH(QString, outHas);
    QFETCH(QString, errStart);
    QTemporaryDir folder;
    if (withHistory)
        QVERIFY(QFile::copy(dir.filePath("history.sqlite"), folder.filePath("history.sqlite")));
    if (withTexts)
        for (const char *table : {"irodak.txt", "buttontext.txt"})
            QVERIFY(QFile::copy(dir.filePath(table), folder.filePath(table)));
    QString outText;
    QString errText;
    QTextStream out(&outText);
    QTextStream err(&errText);
    // The output streams are passed in, so the test can read both without starting a process.
    QCOMPARE(runHistoryReport(folder.path(), day, csv, out, err), code);
    out.flush();
    err.flush();
    // When an error is expected, no part of a report may have been printed before it.
    QVERIFY2(outHas.isEmpty() ? outText.isEmpty() : outText.contains(outHas), qPrintable(outText));
    QVERIFY2(errStart.isEmpty() ? errText.isEmpty() : errText.startsWith(errStart),
             qPrintable(errText));
    // Reading never creates a history where there was none.
    QCOMPARE(QFile::exists(folder.filePath("history.sqlite")), withHistory);
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestDayReport)
#include "tst_dayreport.moc"
