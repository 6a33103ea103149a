// SPDX-License-Identifier: GPL-3.0-or-later
// The city's database under a city's load: many offices, each with its own ticket history
// written by the server's own history code and shipped by the server's own shipping
// thread, into one PostgreSQL (run-city.sh starts it). No windows and no bus: the office
// days are generated. Three figures:
//  1. catching up: every office's history holds five busy days the centre has not seen
//     (as after a week offline), three batches each; all offices ship at once. Events
//     per second into the centre, against the floor of PostgreSQL's own COPY of the same
//     rows, sent over the same link, into a table of the same shape.
//  2. shipping lag while connected: the offices make their events at 100x the speed of a
//     busy day; the time from an event's stamp (just before its local commit) to its
//     row's insertion in the centre (its commit ends the same statement), median and
//     99th percentile.
//  3. the city report of one day, by the real program, with `days` days of every office
//     in the table, against the floor of counting that day's rows; left out when `days`
//     is 0.
// Arguments: connection prefix (libpq, without user), offices, live seconds, days, and
// a few words on the link to the centre for the first line.

#include "server/central/centralconfig.h"
#include "server/central/centralshipper.h"
#include "server/core/commlog.h"
#include "server/core/serversettings.h"
#include "server/history/tickethistory.h"
#include "support/scriptedprompts.h"

#include <libpq-fe.h>

#include <cstdio>
#include <deque>
#include <memory>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

namespace {
// A busy office's day: about 1000 tickets in 10 hours, each issued, taken and announced.
constexpr int busyDayTickets = 1000;
constexpr double busyDaySeconds = 10 * 3600;
constexpr double speed = 100;
// The backlog caught up: this many busy days in every office.
constexpr int backlogDays = 5;

struct Office {
    QString code;
    QTemporaryDir folder;
    std::unique_ptr<ServerSettings> settings;
    std::unique_ptr<CommLog> log;
    std::unique_ptr<TicketHistory> history;
    std::unique_ptr<CentralShipper> shipper;
    quint16 nextTicket = 1;
    // Tickets issued, with the time they are to be called (ms since the epoch).
    std::deque<std::pair<quint16, qint64>> waiting;
    double owed = 0;
};

ScriptedPrompts prompts;

qint64 scalar(QSqlDatabase &db, const QString &statement) {
    QSqlQuery query(db);
    if (!query.exec(statement) || !query.next()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(statement),
                     qPrintable(query.lastError().text()));
        return -1;
    }
    return query.value(0).toLongLong();
}

bool exec(QSqlDatabase &db, const QString &statement) {
    QSqlQuery query(db);
    if (query.exec(statement))
        return true;
    std::fprintf(stderr, "%s: %s\n", qPrintable(statement.left(200)),
                 qPrintable(query.lastError().text()));
    return false;
}

void issue(Office &office, qint64 now) {
    const quint16 ticket = office.nextTicket;
    office.nextTicket = quint16(ticket % 999 + 1);
    office.history->recordIssued(ticket, quint8(ticket % 4), quint16(office.waiting.size()), true);
    // Called within 0 to 30 simulated minutes.
    const qint64 wait = qint64(QRandomGenerator::global()->bounded(30 * 60 * 1000) / speed);
    office.waiting.push_back({ticket, now + wait});
}

void callDue(Office &office, qint64 now, bool all) {
    while (!office.waiting.empty() && (all || office.waiting.front().second <= now)) {
        const quint16 ticket = office.waiting.front().first;
        office.waiting.pop_front();
        office.history->recordTaken(ticket, quint8(ticket % 6), 1);
        office.history->recordAnnounced(ticket, quint8(ticket % 6), true, 0);
    }
}

void startShipping(Office &office, const QString &prefix) {
    QString error;
    CentralConfig config;
    config.office = office.code;
    config.name = QStringLiteral("Iroda ") + office.code;
    config.connection = *ConnectionInfo::parse(
        prefix + QStringLiteral(" user=office_") + office.code.toLower(), error);
    office.shipper = std::make_unique<CentralShipper>(office.history->path(), config);
    QObject::connect(office.history.get(), &TicketHistory::eventsWritten, office.shipper.get(),
                     &CentralShipper::wake, Qt::DirectConnection);
    QObject::connect(office.shipper.get(), &CentralShipper::said,
                     [](const QString &line) { std::fprintf(stderr, "%s\n", qPrintable(line)); });
    office.shipper->start();
}

// The seconds a COPY of `rows` (COPY's text format) into `table` takes on a connection of
// its own made with `connection`, sent over the link as a client's COPY is; -1 on failure.
double copyOver(const QString &connection, const QString &table, const QByteArray &rows) {
    PGconn *db = PQconnectdb(connection.toUtf8().constData());
    const auto failed = [db](const char *what) {
        std::fprintf(stderr, "COPY floor, %s: %s\n", what, PQerrorMessage(db));
        PQfinish(db);
        return -1.0;
    };
    if (PQstatus(db) != CONNECTION_OK)
        return failed("connecting");
    QElapsedTimer timer;
    timer.start();
    PGresult *start =
        PQexec(db, QStringLiteral("COPY %1 FROM STDIN").arg(table).toUtf8().constData());
    const bool copying = PQresultStatus(start) == PGRES_COPY_IN;
    PQclear(start);
    if (!copying)
        return failed("starting");
    constexpr qsizetype chunk = 64 * 1024;
    for (qsizetype at = 0; at < rows.size(); at += chunk)
        if (PQputCopyData(db, rows.constData() + at, int(std::min(chunk, rows.size() - at))) != 1)
            return failed("sending");
    if (PQputCopyEnd(db, nullptr) != 1)
        return failed("ending");
    bool copied = true;
    while (PGresult *result = PQgetResult(db)) {
        copied = copied && PQresultStatus(result) == PGRES_COMMAND_OK;
        PQclear(result);
    }
    if (!copied)
        return failed("committing");
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    PQfinish(db);
    return seconds;
}

// Waits until no office's shipping has events waiting; the seconds it took, -1 after
// `limitS`.
double waitForShipping(const std::vector<std::unique_ptr<Office>> &offices, int limitS) {
    QElapsedTimer timer;
    timer.start();
    const auto done = [&] {
        for (const auto &office : offices)
            if (office->shipper->waiting() != 0)
                return false;
        return true;
    };
    while (!done()) {
        if (timer.elapsed() > limitS * 1000)
            return -1;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(5);
    }
    return double(timer.nsecsElapsed()) / 1e9;
}
} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc < 6) {
        std::fprintf(stderr, "usage: city_bench CONNECTION OFFICES LIVE_SECONDS DAYS LINK\n");
        return 2;
    }
    const QString prefix = QString::fromLocal8Bit(argv[1]);
    const int officeCount = std::max(1, atoi(argv[2]));
    const int liveSeconds = std::max(1, atoi(argv[3]));
    const int days = std::max(0, atoi(argv[4]));
    const QString link = QString::fromLocal8Bit(argv[5]);

    QString error;
    QSqlDatabase admin =
        ConnectionInfo::parse(prefix + QStringLiteral(" user=city_admin"), error)
            ->addDatabase("a", CentralTimes{600000}); // the loading of the days takes long
    if (!admin.open()) {
        std::fprintf(stderr, "%s\n", qPrintable(admin.lastError().text()));
        return 2;
    }

    std::vector<std::unique_ptr<Office>> offices;
    for (int i = 0; i < officeCount; ++i) {
        auto office = std::make_unique<Office>();
        office->code = QStringLiteral("O%1").arg(i + 1, 2, 10, QLatin1Char('0'));
        office->settings = std::make_unique<ServerSettings>(office->folder.path());
        office->log = std::make_unique<CommLog>(*office->settings, prompts);
        office->history = std::make_unique<TicketHistory>(office->folder.path(), *office->log);
        office->history->beginRun();
        offices.push_back(std::move(office));
    }

    // 1. Busy days wait in every office; all ship at once.
    for (auto &office : offices)
        for (int day = 0; day < backlogDays; ++day) {
            for (int t = 0; t < busyDayTickets; ++t)
                issue(*office, 0);
            callDue(*office, 0, true);
        }
    for (auto &office : offices)
        if (!office->history->flush(120000)) {
            std::fprintf(stderr, "the history writer did not finish\n");
            return 2;
        }
    const qint64 dayEvents = qint64(officeCount) * backlogDays * busyDayTickets * 3;
    QElapsedTimer catchUp;
    catchUp.start();
    for (auto &office : offices)
        startShipping(*office, prefix);
    const double wallSeconds = waitForShipping(offices, 600);
    if (wallSeconds < 0 ||
        scalar(admin, QStringLiteral("SELECT count(*) FROM calling.events")) != dayEvents) {
        std::fprintf(stderr, "the centre did not get every event within 10 minutes\n");
        return 2;
    }
    // From the first row's arrival to the last's, as COPY is timed: without starting the
    // threads and logging in.
    const double shipSeconds =
        double(scalar(admin, QStringLiteral("SELECT CAST(extract(epoch FROM max(arrived) - "
                                            "min(arrived)) * 1000000 AS bigint) FROM "
                                            "calling.events"))) /
        1e6;
    // The floor: the same rows by COPY over the same link into a table of the same shape.
    const QString rowsPath = QDir::temp().filePath(QStringLiteral("city-bench-rows.copy"));
    QFile::remove(rowsPath);
    if (!exec(admin, QStringLiteral("COPY (SELECT * FROM calling.events) TO '%1'").arg(rowsPath)) ||
        !exec(admin, QStringLiteral("CREATE TABLE copy_floor (LIKE calling.events INCLUDING ALL)")))
        return 2;
    QFile rowsFile(rowsPath);
    if (!rowsFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(rowsPath), qPrintable(rowsFile.errorString()));
        return 2;
    }
    const QByteArray rows = rowsFile.readAll();
    rowsFile.remove();
    const double copySeconds =
        copyOver(prefix + QStringLiteral(" user=city_admin"), QStringLiteral("copy_floor"), rows);
    if (copySeconds < 0)
        return 2;
    exec(admin, QStringLiteral("DROP TABLE copy_floor"));

    // 2. Live: events at 100x a busy day's pace, shipped as they are committed.
    const qint64 liveStart = QDateTime::currentMSecsSinceEpoch();
    const double ticketsPerMs = busyDayTickets / busyDaySeconds * speed / 1000;
    QElapsedTimer live;
    live.start();
    qint64 lastTick = 0;
    while (live.elapsed() < liveSeconds * 1000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
        const qint64 elapsed = live.elapsed();
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (auto &office : offices) {
            office->owed += double(elapsed - lastTick) * ticketsPerMs;
            for (; office->owed >= 1; office->owed -= 1)
                issue(*office, now);
            callDue(*office, now, false);
        }
        lastTick = elapsed;
    }
    for (auto &office : offices)
        office->history->flush(60000);
    QCoreApplication::processEvents();
    waitForShipping(offices, 60);
    QSqlQuery lag(admin);
    lag.exec(
        QStringLiteral(
            "SELECT count(*), percentile_cont(0.5) WITHIN GROUP (ORDER BY d), "
            "percentile_cont(0.99) WITHIN GROUP (ORDER BY d), max(d) FROM (SELECT "
            "extract(epoch FROM arrived) * 1000 - ms AS d FROM calling.events WHERE ms >= %1) s")
            .arg(liveStart));
    lag.next();
    const qint64 liveEvents = lag.value(0).toLongLong();
    const double lagMedian = lag.value(1).toDouble();
    const double lagP99 = lag.value(2).toDouble();
    const double lagMax = lag.value(3).toDouble();
    for (auto &office : offices)
        office->shipper->stop(10000);

    std::printf("%d offices, one PostgreSQL on this machine, reached over %s\n", officeCount,
                qPrintable(link));
    std::printf("1. catching up %d busy days each: %lld events\n", backlogDays, dayEvents);
    std::printf("   shipping   %8.0f events/s  (%.2f s first to last row; %.2f s with starting "
                "and logging in)\n",
                dayEvents / shipSeconds, shipSeconds, wallSeconds);
    std::printf("   floor COPY %8.0f events/s  (%.2f s)   shipping takes %.2fx COPY's time\n",
                dayEvents / copySeconds, copySeconds, shipSeconds / copySeconds);
    std::printf("2. live at %.0fx a busy day for %d s: %lld events\n", speed, liveSeconds,
                liveEvents);
    std::printf("   shipping lag (stamped -> row inserted in the centre): median %.0f ms, 99%% "
                "%.0f ms, max %.0f ms\n",
                lagMedian, lagP99, lagMax);
    std::fflush(stdout);
    if (days == 0)
        return 0;

    // 3. The city report of one day with `days` days of every office in the table: the
    // days before today filled as the busy day was, by SQL.
    const bool filled =
        exec(admin,
             QStringLiteral(
                 "INSERT INTO calling.events (office, origin, seq, day, at, ms, kind, ticket, "
                 "queue, counter, sent, issue_origin, issue_seq) "
                 "SELECT office, 'filled', n * 3 + k, day, at, extract(epoch FROM at) * 1000, "
                 "(ARRAY['issued', 'taken', 'announced'])[k + 1], mod(t, 999) + 1, mod(t, 4), "
                 "CASE WHEN k > 0 THEN mod(t, 6) END, CASE WHEN k = 2 THEN 1 END, 'filled', "
                 "n * 3 FROM "
                 "(SELECT o.office, d * %2 + t AS n, t, k, current_date - d AS day, "
                 "(current_date - d) + time '08:00' + t * interval '36 seconds' + "
                 "k * interval '5 minutes' AS at FROM calling.offices o, generate_series(1, %1) "
                 "d, generate_series(0, %2 - 1) t, generate_series(0, 2) k) s")
                 .arg(days - 1)
                 .arg(busyDayTickets)) &&
        exec(admin, QStringLiteral("VACUUM ANALYZE calling.events"));
    if (!filled)
        return 2;
    const qint64 tableRows = scalar(admin, QStringLiteral("SELECT count(*) FROM calling.events"));
    const QString reportDay = QDate::currentDate().addDays(-days / 2).toString(Qt::ISODate);
    QTemporaryDir reader;
    QFile ini(reader.filePath(QStringLiteral("central.ini")));
    ini.open(QIODevice::WriteOnly);
    ini.write(QStringLiteral("connection=%1 user=office_o01\noffice=O01\nreport_connection=%1 "
                             "user=city_report\n")
                  .arg(prefix)
                  .toUtf8());
    ini.close();
    QList<double> reportTimes;
    QList<double> floorTimes;
    QByteArray reportOutput;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        QProcess report;
        report.setWorkingDirectory(reader.path());
        report.start(QStringLiteral(VORENTA_EXECUTABLE),
                     {QStringLiteral("--city-report"), reportDay});
        report.waitForFinished(60000);
        reportTimes.append(double(timer.nsecsElapsed()) / 1e6);
        reportOutput = report.readAllStandardOutput() + report.readAllStandardError();
        timer.start();
        QProcess floor;
        floor.start(QStringLiteral(VORENTA_EXECUTABLE), {QStringLiteral("--version")});
        floor.waitForFinished(60000);
        const double start = double(timer.nsecsElapsed()) / 1e6;
        timer.start();
        scalar(
            admin,
            QStringLiteral("SELECT count(*) FROM calling.events WHERE day = '%1'").arg(reportDay));
        floorTimes.append(start + double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(reportTimes.begin(), reportTimes.end());
    std::sort(floorTimes.begin(), floorTimes.end());

    std::printf("3. city report of %s, %d offices x %d days in the table (%lld rows)\n",
                qPrintable(reportDay), officeCount, days, tableRows);
    std::printf("   Vorenta --city-report: median %.0f ms, longest %.0f ms\n",
                reportTimes[reportTimes.size() / 2], reportTimes.last());
    std::printf("   floor (program start + counting the day's rows): median %.0f ms\n",
                floorTimes[floorTimes.size() / 2]);
    std::printf("--- the report's first lines:\n%s\n", reportOutput.left(600).constData());
    return 0;
}
