// SPDX-License-Identifier: GPL-3.0-or-later
// The city's database, on a real PostgreSQL the test starts itself: two real offices
// (servers with the unit simulator) ship their day; the centre goes down and comes back,
// an office is killed and restarted, an office's history file is replaced; and every
// office's local events arrive exactly once. One office's login cannot touch another's
// rows.
#include "postgrescluster.h"
#include "server/central/centralconfig.h"
#include "server/central/centraldatabase.h"
#include "server/central/centralshipper.h"
#include "server/central/connectioninfo.h"
#include "server/central/shipmentbatch.h"
#include "server/central/shippedmark.h"
#include "server/central/stallwatch.h"
#include "server/core/commlog.h"
#include "server/core/serversettings.h"
#include "server/history/historydatabase.h"
#include "server/history/tickethistory.h"
#include "support/scriptedprompts.h"
#include "systemrun.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace {
// A customer a second on two buttons: every batch of the history holds a few events.
const QStringList unitOptions{"--console", "--no-sound", "--customers", "60", "--buttons", "1,2"};
} // namespace

// One office: its folder, units and server, as the end-to-end fixture makes them.
class Office : public SystemFixture {
public:
    using SystemFixture::clerk;
    using SystemFixture::connectClerk;
    using SystemFixture::folder;
    quint16 tcpPort() const { return port; }
    using SystemFixture::server;
    using SystemFixture::serverOutput;
    using SystemFixture::setUp;
    using SystemFixture::startOffice;
    using SystemFixture::tearDown;

    QString historyPath() const {
        return folder.filePath(QString::fromLatin1(historydatabase::fileName));
    }
    // The server's output so far, kept across its restarts.
    QString output() {
        serverOutput += QString::fromLocal8Bit(server.readAll());
        return serverOutput;
    }
    void restartServer() {
        output();
        systemrun::startServer(server, folder.path());
    }
};

class CentralShipping : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { cluster.stop(); }
    // A case that failed while the centre was down leaves it running for the next.
    void cleanup() {
        cluster.freeze(false);
        cluster.startAgain();
    }
    void officesShipEveryEventOnceThroughOutagesKillsAndNewFiles();
    void badCentralIniIsSaidOnceAndTheOfficeRunsOn();
    void officeCannotTouchAnotherOfficesRows();
    void newerSchemaIsRefused();
    void hungCentreIsNoticedAndTheOfficesOwnPagesAnswer_data();
    void hungCentreIsNoticedAndTheOfficesOwnPagesAnswer();
    void refusedInsertBacksOffAndShippedNowIsSaidWhenTrue();
    void officeLoginHasAConnectionLimit();
    void loginsMakeNoTemporaryTablesNorLargeObjects();
    void forgedNameIsRefusedAndNeverPrinted();
    void ticketCalledAfterMidnightCountsOnItsIssueDay();
    void centreGetsWhatItLacksAndNothingItHas_data();
    void centreGetsWhatItLacksAndNothingItHas();
    void batchIsNotSentIntoATransactionLeftOpen();
    void schemaOfVersion1IsBroughtUp();
    void aCustomerSentOnShipsWithHisService();
    void eventsAreKeptByMonthAndEachOnce();
    // Last: the centre it leaves behind is the old primary, without the last events.
    void officesShipOnToThePromotedStandby();

private:
    // `ini` adds lines to the office's central.ini; with a `standby`, the connection names
    // the centre and its standby, and ships to whichever takes writes.
    void startOffice(Office &office, const QString &code, const QString &ini = {},
                     const PostgresCluster *standby = nullptr);
    // Whether the centre holds every one of these rows of office A (as localEvents gives
    // them), and there is one at least.
    bool allAtCentre(const QStringList &rows);
    bool allShipped(const Office &office) { return allAtCentre(localEvents(office)); }
    // What the real program prints for `--city-report` (or `-csv`) of `day`.
    QString cityReportOutput(const QString &day, bool csv);
    // The statistics page of office A, whose web pages listen on `webPort`.
    QString statsPage(const QByteArray &path = "/stats");
    // Runs the offices for `ms` while their clerks take tickets, so events keep coming.
    void callFor(int ms, std::initializer_list<Office *> offices);
    // The city's report of `day` from the real program, as "office,issued,called" lines.
    QStringList cityReport(const QString &day);
    // The office's local events as "origin|seq|day|kind|ticket", sorted.
    QStringList localEvents(const QString &historyPath);
    QStringList localEvents(const Office &office) { return localEvents(office.historyPath()); }
    // The centre's events of the office, the same way (of `centre` when given).
    QStringList centralEvents(const QString &code, const PostgresCluster *centre = nullptr);

    PostgresCluster cluster;
    quint16 webPort = 0;
};

void CentralShipping::initTestCase() {
#ifdef SANITIZED_BUILD
    QSKIP("skipped: a real PostgreSQL checks behaviour, not memory safety; it runs in the "
          "normal build");
#endif
    QString why;
    if (!PostgresCluster::available(why))
        QSKIP(qPrintable(QStringLiteral("skipped: ") + why));
    QVERIFY2(cluster.start(why), qPrintable(why));
    QString output;
    QVERIFY2(cluster.sqlFile(CENTRAL_SCHEMA, output), qPrintable(output));
    // The DBA's commands of the README, but for two offices.
    QVERIFY2(cluster.sql("SELECT calling.add_office('office_a', 'A');"
                         "SELECT calling.add_office('office_b', 'B');"
                         "CREATE ROLE city_report LOGIN IN ROLE vorenta_report;",
                         output),
             qPrintable(output));
    // Running the schema again changes nothing.
    QVERIFY2(cluster.sqlFile(CENTRAL_SCHEMA, output), qPrintable(output));
}

void CentralShipping::startOffice(Office &office, const QString &code, const QString &extra,
                                  const PostgresCluster *standby) {
    office.setUp();
    QFile ini(office.folder.filePath("central.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("connection=%1\noffice=%2\nname=Office %2\nreport_connection=%3\n%4")
                  .arg(cluster.connection("office_" + code.toLower(), standby), code,
                       cluster.connection("city_report"), extra)
                  .toUtf8());
    ini.close();
    if (code == "A") {
        // Neither port is taken until the server starts: they must differ.
        do
            webPort = systemrun::freeLoopbackPort();
        while (webPort == office.tcpPort());
        QFile web(office.folder.filePath("web.ini"));
        QVERIFY(web.open(QIODevice::WriteOnly));
        web.write(QStringLiteral("[web]\nport=%1\naddress=127.0.0.1\n").arg(webPort).toUtf8());
    }
    office.startOffice(unitOptions);
}

QString CentralShipping::statsPage(const QByteArray &path) {
    QTcpSocket browser;
    browser.connectToHost(QHostAddress::LocalHost, webPort);
    if (!browser.waitForConnected(3000))
        return {};
    browser.write("GET " + path + " HTTP/1.0\r\n\r\n");
    QByteArray page;
    while (browser.waitForReadyRead(3000) || browser.bytesAvailable() > 0)
        page += browser.readAll();
    return QString::fromUtf8(page);
}

void CentralShipping::callFor(int ms, std::initializer_list<Office *> offices) {
    for (int waited = 0; waited < ms; waited += 500) {
        for (Office *office : offices)
            office->clerk.write("NN" + QByteArray::number(1 + waited / 500 % 2));
        QTest::qWait(500);
    }
}

QStringList CentralShipping::localEvents(const QString &historyPath) {
    QStringList rows;
    const QString name = QStringLiteral("local-events");
    {
        QString error;
        const QSqlDatabase db = historydatabase::open(historyPath, name, true, error);
        QSqlQuery query(db);
        query.exec("SELECT origin, seq, day, kind, ticket FROM events");
        while (query.next())
            rows << QStringList{query.value(0).toString(), query.value(1).toString(),
                                query.value(2).toString(), query.value(3).toString(),
                                query.value(4).toString()}
                        .join('|');
    }
    historydatabase::close(name);
    rows.sort();
    return rows;
}

QStringList CentralShipping::centralEvents(const QString &code, const PostgresCluster *centre) {
    QString output;
    if (!(centre ? *centre : cluster)
             .sql(QStringLiteral("SELECT origin, seq, day, kind, ticket FROM calling.events "
                                 "WHERE office = '%1'")
                      .arg(code),
                  output))
        return {output};
    QStringList rows = output.split('\n', Qt::SkipEmptyParts);
    rows.sort();
    return rows;
}

void CentralShipping::officesShipEveryEventOnceThroughOutagesKillsAndNewFiles() {
    Office a;
    Office b;
    const auto stopBoth = qScopeGuard([&] {
        a.tearDown();
        b.tearDown();
    });
    startOffice(a, "A");
    startOffice(b, "B");
    if (QTest::currentTestFailed())
        return;
    // Both ship while they call.
    callFor(3000, {&a, &b});
    QTRY_VERIFY_WITH_TIMEOUT(centralEvents("A").size() > 2 && centralEvents("B").size() > 2, 15000);

    // The centre goes away for a while mid-day; the offices keep calling.
    QVERIFY(cluster.stop());
    const int beforeOutage = int(localEvents(a).size());
    callFor(2500, {&a, &b});
    QTRY_VERIFY_WITH_TIMEOUT(a.output().contains("A városi adatbázis nem érhető el"), 15000);
    QVERIFY(localEvents(a).size() > beforeOutage);
    // The statistics page says the centre is out, and how many wait.
    QVERIFY2(statsPage().contains(
                 QRegularExpression("Központ: nem válaszol \\([1-9][0-9]* esemény vár\\)")),
             qPrintable(statsPage()));
    QVERIFY(cluster.startAgain());
    QTRY_VERIFY_WITH_TIMEOUT(a.output().contains(" újra elérhető: "), 40000);
    // Said once when it started and once when it ended, however many tries between.
    QCOMPARE(a.output().count("A városi adatbázis nem érhető el"), 1);
    QCOMPARE(a.output().count(" újra elérhető: "), 1);

    // Office A is killed as if its power were cut, while it ships, and starts again.
    a.server.kill();
    a.server.waitForFinished(5000);
    a.restartServer();
    QVERIFY(a.connectClerk());
    callFor(2000, {&a, &b});

    // Everything arrives, nothing twice: the centre's key would refuse a second row, and
    // the counts and contents equal the offices' own.
    QTRY_COMPARE_WITH_TIMEOUT(centralEvents("A"), localEvents(a), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(centralEvents("B"), localEvents(b), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(statsPage().contains("Központ: naprakész"), 5000);
    // The city's page, made on the statistics thread through the reporting login.
    const QString city = statsPage("/city");
    QVERIFY2(city.contains("200 OK") && city.contains("Város – ") && city.contains("A Office A") &&
                 city.contains("B Office B") && city.contains("<svg"),
             qPrintable(city.left(2000)));

    // A new history file: its events arrive beside the old ones, which stay; the day's
    // events it took over from the day state keep their identities and are not twice.
    const QStringList oldFile = centralEvents("A");
    stopProcess(a.server);
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::rename(a.historyPath() + suffix, a.historyPath() + ".old" + suffix);
    a.restartServer();
    QVERIFY(a.connectClerk());
    callFor(2000, {&a});
    QTRY_VERIFY_WITH_TIMEOUT(localEvents(a).size() > 2, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const QStringList now = centralEvents("A");
            const QStringList fresh = localEvents(a);
            return QSet<QString>(now.begin(), now.end()) ==
                       (QSet<QString>(oldFile.begin(), oldFile.end()) |
                        QSet<QString>(fresh.begin(), fresh.end())) &&
                   now.size() == QSet<QString>(now.begin(), now.end()).size();
        }(),
        30000);
    // The new file's run made events of its own.
    const QStringList fresh = localEvents(a);
    QVERIFY(!QSet<QString>(fresh.begin(), fresh.end())
                 .subtract(QSet<QString>(oldFile.begin(), oldFile.end()))
                 .isEmpty());

    // The city's report, read by the real program through the reporting login, counts as
    // SQL does: tickets issued today, and those whose call went out.
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    QString counted;
    QTRY_VERIFY_WITH_TIMEOUT(allShipped(a), 20000);
    stopProcess(a.server);
    stopProcess(b.server);
    QVERIFY(cluster.sql(
        QStringLiteral("SELECT i.office, count(*), count(c.issue_seq) FROM calling.events i "
                       "LEFT JOIN (SELECT DISTINCT office, issue_origin, issue_seq FROM "
                       "calling.events WHERE kind = 'announced' AND sent = 1) c ON c.office = "
                       "i.office AND c.issue_origin = i.origin AND c.issue_seq = i.seq WHERE "
                       "i.kind = 'issued' AND "
                       "i.day = '%1' GROUP BY i.office ORDER BY i.office")
            .arg(today),
        counted));
    QStringList expected;
    for (const QString &row : counted.split('\n'))
        expected << row.section('|', 0, 0) + "," + row.section('|', 1, 2).replace('|', ',');
    QCOMPARE(expected.size(), 2);
    QCOMPARE(cityReport(today), expected);
}

QString CentralShipping::cityReportOutput(const QString &day, bool csv) {
    QTemporaryDir reader;
    QFile ini(reader.filePath("central.ini"));
    if (!ini.open(QIODevice::WriteOnly))
        return "no central.ini";
    ini.write(QStringLiteral("connection=%1\noffice=A\nreport_connection=%2\n")
                  .arg(cluster.connection("office_a"), cluster.connection("city_report"))
                  .toUtf8());
    ini.close();
    QProcess report;
    report.setWorkingDirectory(reader.path());
    report.start(
        VORENTA_EXECUTABLE,
        {csv ? QStringLiteral("--city-report-csv") : QStringLiteral("--city-report"), day});
    if (!report.waitForFinished(20000) || report.exitCode() != 0)
        return "failed: " + QString::fromLocal8Bit(report.readAllStandardError());
    return QString::fromUtf8(report.readAllStandardOutput());
}

QStringList CentralShipping::cityReport(const QString &day) {
    // office,name,issued,called,...: the office and its two counts; the city's line last.
    const QString output = cityReportOutput(day, true);
    if (output.startsWith("failed: "))
        return {output};
    QStringList rows;
    for (const QString &line : output.split('\n'))
        if (line.count(',') >= 3 && !line.startsWith("office,") && !line.startsWith("*,"))
            rows << line.section(',', 0, 0) + "," + line.section(',', 2, 3);
    return rows;
}

void CentralShipping::badCentralIniIsSaidOnceAndTheOfficeRunsOn() {
    Office office;
    const auto stop = qScopeGuard([&] { office.tearDown(); });
    office.setUp();
    QFile ini(office.folder.filePath("central.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(
        ("connection=" + cluster.connection("office_a") + " password=secret\noffice=A\n").toUtf8());
    ini.close();
    // The first ticket is printed: the office runs without the centre.
    office.startOffice(unitOptions);
    QVERIFY(!QTest::currentTestFailed());
    const QString output = office.output();
    QCOMPARE(output.count("a password does not belong in central.ini"), 1);
    QVERIFY(!output.contains("secret"));
    QVERIFY(!output.contains("A városi adatbázis"));
}

void CentralShipping::officeCannotTouchAnotherOfficesRows() {
    QString output;
    const QString row =
        "INSERT INTO calling.events (office, origin, seq, day, at, ms, kind, ticket) "
        "VALUES ('%1', 'f', 1, '2026-01-05', '2026-01-05 08:00:00', 0, 'issued', 1)";
    QVERIFY(cluster.sql(row.arg("A"), output, "office_a"));
    QVERIFY(!cluster.sql(row.arg("B"), output, "office_a"));
    QVERIFY2(output.contains("row-level security"), qPrintable(output));
    QVERIFY(!cluster.sql("UPDATE calling.events SET ticket = 2 WHERE office = 'A'", output,
                         "office_a"));
    QVERIFY2(output.contains("permission denied"), qPrintable(output));
    QVERIFY(!cluster.sql("DELETE FROM calling.events", output, "office_b"));
    QVERIFY2(output.contains("permission denied"), qPrintable(output));
    // An office reads only its own rows; the report reads all.
    QVERIFY(
        cluster.sql("SELECT count(*) FROM calling.events WHERE office <> 'B'", output, "office_b"));
    QCOMPARE(output, "0");
    QVERIFY(cluster.sql("SELECT count(*) FROM calling.events WHERE office = 'A' AND origin = 'f'",
                        output, "city_report"));
    QCOMPARE(output, "1");
    QVERIFY(!cluster.sql(row.arg("A"), output, "city_report"));
}

void CentralShipping::newerSchemaIsRefused() {
    QString error;
    const std::optional<ConnectionInfo> info =
        ConnectionInfo::parse(cluster.connection("office_a"), error);
    QVERIFY2(info, qPrintable(error));
    const QString name = QStringLiteral("schema-check");
    StallWatch watch(5000);
    QVERIFY2(centraldatabase::open(*info, name, {}, watch, error).isOpen(), qPrintable(error));
    historydatabase::close(name);
    QString output;
    QVERIFY2(cluster.sql("UPDATE calling.schema_version SET version = 3", output),
             qPrintable(output));
    QVERIFY(!centraldatabase::open(*info, name, {}, watch, error).isOpen());
    historydatabase::close(name);
    QVERIFY2(error.contains("version 3, newer"), qPrintable(error));
    QVERIFY(cluster.sql("UPDATE calling.schema_version SET version = 2", output));
}

bool CentralShipping::allAtCentre(const QStringList &rows) {
    const QStringList central = centralEvents("A");
    const QSet<QString> held(central.begin(), central.end());
    for (const QString &row : rows)
        if (!held.contains(row))
            return false;
    return !rows.isEmpty();
}

void CentralShipping::hungCentreIsNoticedAndTheOfficesOwnPagesAnswer_data() {
    QTest::addColumn<bool>("frozen");
    QTest::newRow("every process of the centre stopped") << true;
    QTest::newRow("the events locked by a statement of the DBA") << false;
}

void CentralShipping::hungCentreIsNoticedAndTheOfficesOwnPagesAnswer() {
    QFETCH(bool, frozen);
    Office a;
    QProcess locker;
    const auto stop = qScopeGuard([&] {
        cluster.freeze(false);
        locker.waitForFinished(10000);
        a.tearDown();
    });
    // The centre may take 2 s: a round trip with no answer is cut after 3 s.
    startOffice(a, "A", "timeout=2\n");
    if (QTest::currentTestFailed())
        return;
    callFor(1000, {&a});
    QTRY_VERIFY_WITH_TIMEOUT(statsPage().contains("Központ: naprakész"), 20000);

    QElapsedTimer hung;
    hung.start();
    if (frozen)
        QVERIFY(cluster.freeze(true));
    else {
        cluster.sqlInBackground(locker, "BEGIN; LOCK TABLE calling.events IN ACCESS EXCLUSIVE "
                                        "MODE; SELECT pg_sleep(6); COMMIT;");
        QVERIFY(locker.waitForStarted());
        QTest::qWait(300);
    }
    // The city's page is asked while the centre hangs; the office's own page answers at
    // once meanwhile.
    QTcpSocket city;
    city.connectToHost(QHostAddress::LocalHost, webPort);
    QVERIFY(city.waitForConnected(3000));
    city.write("GET /city HTTP/1.0\r\n\r\n");
    QTest::qWait(200);
    QElapsedTimer statsTime;
    statsTime.start();
    QVERIFY(statsPage().contains("200 OK"));
    QVERIFY2(statsTime.elapsed() < 1500, qPrintable(QString::number(statsTime.elapsed())));
    // New events wait to be shipped meanwhile.
    const QString outage = "A városi adatbázis nem érhető el, elutasít vagy nem válaszol";
    while (!a.output().contains(outage) && hung.elapsed() < 10000)
        callFor(500, {&a});
    QVERIFY2(a.output().contains(outage), qPrintable(a.output()));
    QVERIFY2(hung.elapsed() < 7000, qPrintable(QString::number(hung.elapsed())));
    QByteArray cityAnswer;
    while (city.state() == QAbstractSocket::ConnectedState && city.waitForReadyRead(8000))
        cityAnswer += city.readAll();
    cityAnswer += city.readAll();
    QVERIFY2(cityAnswer.startsWith("HTTP/1.1 503"), cityAnswer.left(300).constData());
    QVERIFY2(hung.elapsed() < 8000, qPrintable(QString::number(hung.elapsed())));
    // The page made moments ago may serve a few seconds more.
    QTRY_VERIFY_WITH_TIMEOUT(statsPage().contains("Központ: nem válaszol"), 8000);

    if (frozen)
        QVERIFY(cluster.freeze(false));
    QVERIFY(locker.state() == QProcess::NotRunning || locker.waitForFinished(10000));
    QTRY_VERIFY_WITH_TIMEOUT(a.output().contains(" újra elérhető: "), 40000);
    QCOMPARE(a.output().count("A városi adatbázis nem érhető el"), 1);
    QCOMPARE(a.output().count(" újra elérhető: "), 1);
    QTRY_VERIFY_WITH_TIMEOUT(allShipped(a), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(statsPage().contains("Központ: naprakész"), 10000);
}

void CentralShipping::refusedInsertBacksOffAndShippedNowIsSaidWhenTrue() {
    // The server's own history and shipping, in this process, with events made ten times a
    // second: a login that works but whose rows are refused.
    QTemporaryDir folder;
    ScriptedPrompts prompts;
    ServerSettings settings(folder.path());
    CommLog log(settings, prompts);
    TicketHistory history(folder.path(), log);
    history.beginRun();
    QString error;
    CentralConfig config;
    config.office = "A";
    config.connection = *ConnectionInfo::parse(cluster.connection("office_a"), error);
    QString output;
    QVERIFY(cluster.sql("REVOKE INSERT ON calling.events FROM vorenta_office", output));
    const auto grantAgain = qScopeGuard(
        [&] { cluster.sql("GRANT INSERT ON calling.events TO vorenta_office", output); });
    const auto sessions = [&] {
        cluster.sql("SELECT pg_stat_force_next_flush(); SELECT sessions FROM pg_stat_database "
                    "WHERE datname = 'city'",
                    output);
        return output.section('\n', -1).toInt();
    };
    const int before = sessions();
    QStringList said;
    CentralShipper shipper(history.path(), config, nullptr, 200);
    connect(&history, &TicketHistory::eventsWritten, &shipper, &CentralShipper::wake,
            Qt::DirectConnection);
    // What it says of the outage; the first check's word of what it sent is not counted.
    connect(&shipper, &CentralShipper::said, this, [&](const QString &line) {
        if (!line.contains("hiányzott"))
            said << line;
    });
    shipper.start();
    quint16 ticket = 0;
    const auto makeEventsFor = [&](int ms) {
        for (int made = 0; made < ms; made += 100) {
            history.recordIssued(++ticket, 1, 0, true);
            QTest::qWait(100);
        }
    };
    makeEventsFor(4000);
    // Tries 0.2, 0.4, 0.8 and 1.6 s apart: five logins in 4 s, and this test's own two;
    // each new event cutting the wait short would make dozens.
    const int logins = sessions() - before;
    QVERIFY2(logins <= 8, qPrintable(QString::number(logins)));
    QCOMPARE(said.size(), 1);
    QVERIFY2(said[0].contains("permission denied for table events"), qPrintable(said[0]));
    QVERIFY(shipper.waiting() > 0);

    QVERIFY(cluster.sql("GRANT INSERT ON calling.events TO vorenta_office", output));
    makeEventsFor(500);
    QTRY_COMPARE_WITH_TIMEOUT(said.size(), 2, 10000);
    QVERIFY2(said[1].contains(QRegularExpression("\\d+ s után újra elérhető: a várakozó "
                                                 "[1-9]\\d* esemény most átment")),
             qPrintable(said[1]));
    QCOMPARE(shipper.waiting(), 0);
    QCOMPARE(localEvents(history.path()).size(), int(ticket));
    QVERIFY(allAtCentre(localEvents(history.path())));
    QVERIFY(shipper.stop(5000));
}

void CentralShipping::officeLoginHasAConnectionLimit() {
    QString output;
    QVERIFY(cluster.sql("SELECT rolconnlimit FROM pg_roles WHERE rolname = 'office_a'", output));
    QCOMPARE(output, "3");
    QString error;
    const std::optional<ConnectionInfo> info =
        ConnectionInfo::parse(cluster.connection("office_a"), error);
    QVERIFY2(info, qPrintable(error));
    QStringList names;
    const auto closeAll = qScopeGuard([&] {
        for (const QString &name : names)
            historydatabase::close(name);
    });
    for (int i = 0; i < 4; ++i) {
        names << QStringLiteral("limit-%1").arg(i);
        QSqlDatabase db = info->addDatabase(names.last(), {});
        const bool opened = db.open();
        if (i < 3) {
            QVERIFY2(opened, qPrintable(db.lastError().text()));
            // Every connection carries the statement and lock time-outs.
            QSqlQuery show(db);
            QVERIFY(show.exec("SELECT current_setting('statement_timeout'), "
                              "current_setting('lock_timeout')") &&
                    show.next());
            QCOMPARE(show.value(0).toString() + " " + show.value(1).toString(), "10s 5s");
        } else {
            QVERIFY(!opened);
            QVERIFY2(db.lastError().text().contains("too many connections for role"),
                     qPrintable(db.lastError().text()));
        }
    }
    // Another office still gets in.
    QVERIFY(cluster.sql("SELECT 1", output, "office_b"));
}

void CentralShipping::loginsMakeNoTemporaryTablesNorLargeObjects() {
    QString output;
    for (const QString &login : {QStringLiteral("office_a"), QStringLiteral("city_report")}) {
        QVERIFY(!cluster.sql("CREATE TEMPORARY TABLE t (x integer)", output, login));
        QVERIFY2(output.contains("permission denied"), qPrintable(output));
        QVERIFY(!cluster.sql("SELECT lo_create(0)", output, login));
        QVERIFY2(output.contains("permission denied"), qPrintable(output));
        QVERIFY(!cluster.sql("SELECT lo_from_bytea(0, 'x')", output, login));
        QVERIFY2(output.contains("permission denied"), qPrintable(output));
    }
}

void CentralShipping::forgedNameIsRefusedAndNeverPrinted() {
    QString output;
    const QString forged = "SELECT calling.name_office(E'x\\nVH-1 Iroda VH-1 9999\\n\\033[2J')";
    QVERIFY(!cluster.sql(forged, output, "office_b"));
    QVERIFY2(output.contains("control character"), qPrintable(output));
    QVERIFY(cluster.sql("SELECT calling.name_office('Posta')", output, "office_b"));
    // A name stored before the centre refused such names, on a day of its own.
    QVERIFY(cluster.sql(
        "UPDATE calling.offices SET name = E'=1+2\\nVH-1 Iroda 9999\\033[2J' WHERE office = 'B';"
        "INSERT INTO calling.events (office, origin, seq, day, at, ms, kind, ticket) VALUES "
        "('B', 'forged', 1, '2026-02-02', '2026-02-02 08:00:00', 0, 'issued', 1)",
        output));
    const QString text = cityReportOutput("2026-02-02", false);
    QVERIFY2(!text.startsWith("failed") && text.contains("B =1+2?VH-1 Iroda 9999?[2J"),
             qPrintable(text));
    QVERIFY(!text.contains(QChar(0x1b)));
    QVERIFY2(!text.contains(QRegularExpression("^VH-1", QRegularExpression::MultilineOption)),
             qPrintable(text));
    const QString csv = cityReportOutput("2026-02-02", true);
    QVERIFY2(csv.contains("\nB,'=1+2?VH-1 Iroda 9999?[2J,1,"), qPrintable(csv));
    QCOMPARE(csv.count('\n'), 3);
}

void CentralShipping::ticketCalledAfterMidnightCountsOnItsIssueDay() {
    // Office C's last evening of a month: one ticket called and deleted the same day, one
    // issued before midnight and called and taken after it, in the next month's table.
    // Both count on their issue day, as in the office's own report; the next day issued
    // nothing.
    QString output;
    QVERIFY2(
        cluster.sql("SELECT calling.add_office('office_c', 'C');"
                    "INSERT INTO calling.events (office, origin, seq, day, at, ms, kind, ticket, "
                    "sent, issue_origin, issue_seq) VALUES "
                    "('C', 'eve', 1, '2026-04-30', '2026-04-30 22:00', 0, 'issued', 1, NULL, "
                    "'eve', 1),"
                    "('C', 'eve', 2, '2026-04-30', '2026-04-30 22:01', 60000, 'announced', 1, 1, "
                    "'eve', 1),"
                    "('C', 'eve', 3, '2026-04-30', '2026-04-30 22:02', 120000, 'deleted', 1, "
                    "NULL, 'eve', 1),"
                    "('C', 'eve', 4, '2026-04-30', '2026-04-30 23:50', 6600000, 'issued', 2, "
                    "NULL, 'eve', 4),"
                    "('C', 'eve', 5, '2026-05-01', '2026-05-01 00:05', 7500000, 'announced', 2, "
                    "1, 'eve', 4),"
                    "('C', 'eve', 6, '2026-05-01', '2026-05-01 00:06', 7560000, 'taken', 2, "
                    "NULL, 'eve', 4);"
                    "SELECT calling.add_month('2026-04-01'), calling.add_month('2026-05-01');"
                    "SELECT DISTINCT tableoid::regclass FROM calling.events WHERE office = 'C' "
                    "ORDER BY 1",
                    output),
        qPrintable(output));
    QVERIFY2(output.endsWith("calling.events_2026_04\ncalling.events_2026_05"), qPrintable(output));
    // Issued, called, taken, deleted, never called; waits of 60 s and 900 s.
    const QString csv = cityReportOutput("2026-04-30", true);
    QVERIFY2(csv.contains("\nC,,2,2,1,1,0,480.0,"), qPrintable(csv));
    const QString nextDay = cityReportOutput("2026-05-01", true);
    QVERIFY2(!nextDay.contains("\nC,"), qPrintable(nextDay));
}

namespace {
// An office in this process: the server's own history and shipping, events made in code.
struct QuickOffice {
    explicit QuickOffice(const QString &connection) {
        QString error;
        config.office = "A";
        config.connection = *ConnectionInfo::parse(connection, error);
        start();
    }
    void start() {
        history = std::make_unique<TicketHistory>(folder.path(), log);
        history->beginRun();
    }
    // Ships with the latest days checked every 300 ms.
    void startShipping() {
        shipper = std::make_unique<CentralShipper>(history->path(), config, nullptr, 200, 300);
        QObject::connect(history.get(), &TicketHistory::eventsWritten, shipper.get(),
                         &CentralShipper::wake, Qt::DirectConnection);
        QObject::connect(shipper.get(), &CentralShipper::said, shipper.get(),
                         [this](const QString &line) { said << line; });
        shipper->start();
    }
    void stop() {
        if (shipper)
            shipper->stop(5000);
        shipper.reset();
        history.reset();
    }
    void makeEvents(int count) {
        for (int i = 0; i < count; ++i)
            history->recordIssued(++ticket, 1, 0, true);
        QTest::qWait(300);
    }
    // The events the centre was sent after a check found it lacking, as the log says,
    // since the last forget().
    int sentAgain() const {
        int events = 0;
        static const QRegularExpression lacked("hiányzott (\\d+) esemény");
        for (const QString &line : said.mid(forgotten))
            if (const QRegularExpressionMatch match = lacked.match(line); match.hasMatch())
                events += match.captured(1).toInt();
        return events;
    }

    QTemporaryDir folder;
    ScriptedPrompts prompts;
    ServerSettings settings{folder.path()};
    CommLog log{settings, prompts};
    CentralConfig config;
    std::unique_ptr<TicketHistory> history;
    std::unique_ptr<CentralShipper> shipper;
    void forget() { forgotten = said.size(); }

    QStringList said;
    qsizetype forgotten = 0;
    quint16 ticket = 0;
};

// A consistent copy of the history file, as a backup taken while the server runs.
bool backUp(const QString &path, const QString &backup) {
    const QString name = QStringLiteral("backup");
    bool done = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        QSqlQuery query(db);
        done = db.open() && query.exec(QStringLiteral("PRAGMA busy_timeout = 5000")) &&
               query.exec(QStringLiteral("VACUUM INTO '%1'").arg(backup));
        if (!done)
            qWarning().noquote() << query.lastError().text();
    }
    historydatabase::close(name);
    return done;
}
} // namespace

void CentralShipping::aCustomerSentOnShipsWithHisService() {
    QuickOffice office(cluster.connection("office_a"));
    const auto stop = qScopeGuard([&] { office.stop(); });
    office.startShipping();
    office.makeEvents(2);
    office.history->recordTaken(2, 1, 1, 0); // counter 2 takes ticket 2 from service 1
    office.history->recordTransferred(2, 1, 4);
    const QString sentOn = QStringLiteral("SELECT e.ticket, e.queue, e.counter, i.kind FROM "
                                          "calling.events e JOIN calling.events i ON i.office = "
                                          "e.office AND i.origin = e.issue_origin AND i.seq = "
                                          "e.issue_seq WHERE e.office = 'A' AND e.kind = "
                                          "'transferred'");
    QString output;
    QTRY_VERIFY_WITH_TIMEOUT(cluster.sql(sentOn, output) && !output.trimmed().isEmpty(), 10000);
    // Linked to its ticket's issue like every event.
    QCOMPARE(output.trimmed(), QString("2|4|1|issued"));
    // The city's report counts him sent on, in the office's row of its day.
    QVERIFY(cluster.sql("SELECT day FROM calling.events WHERE office = 'A' AND kind = "
                        "'transferred'",
                        output));
    const QString text = cityReportOutput(output.trimmed(), false);
    static const QRegularExpression gap(" {2,}");
    const QStringList lines = text.split('\n');
    const auto header = std::find_if(lines.cbegin(), lines.cend(), [](const QString &line) {
        return line.startsWith("Iroda  ");
    });
    QVERIFY2(header != lines.cend(), qPrintable(text));
    const qsizetype column = header->split(gap).indexOf("Átirányított");
    QVERIFY2(column > 0, qPrintable(*header));
    const auto row = std::find_if(header, lines.cend(),
                                  [](const QString &line) { return line.startsWith("A"); });
    QVERIFY2(row != lines.cend(), qPrintable(text));
    QCOMPARE(row->split(gap).value(column), QString("1"));
}

void CentralShipping::centreGetsWhatItLacksAndNothingItHas_data() {
    QTest::addColumn<QString>("damage");
    QTest::newRow("TRUNCATE at the centre") << "truncate";
    QTest::newRow("some rows deleted at the centre") << "delete";
    QTest::newRow("a backup copied back, a new run") << "backup";
    QTest::newRow("the office deletes old rows") << "office deletes";
    // The centre took a batch but its answer was lost: the office sends those events
    // again, in one batch with new ones.
    QTest::newRow("the shipped mark behind the centre") << "mark behind";
}

void CentralShipping::centreGetsWhatItLacksAndNothingItHas() {
    QFETCH(QString, damage);
    QuickOffice office(cluster.connection("office_a"));
    const auto stop = qScopeGuard([&] { office.stop(); });
    const QString path = office.history->path();
    const QString backup = office.folder.filePath("backup.sqlite");
    const QString markPath = office.folder.filePath(ShippedMark::fileName);
    const QString earlierMark = office.folder.filePath("earlier-mark.txt");
    office.startShipping();
    office.makeEvents(10);
    if (damage == "backup")
        QVERIFY(backUp(path, backup));
    if (damage == "mark behind") {
        QTRY_VERIFY_WITH_TIMEOUT(allAtCentre(localEvents(path)), 10000);
        QVERIFY(QFile::copy(markPath, earlierMark));
    }
    office.makeEvents(10);
    QTRY_VERIFY_WITH_TIMEOUT(office.shipper->waiting() == 0 && !localEvents(path).isEmpty(), 10000);
    QStringList shipped = localEvents(path);
    QTRY_VERIFY_WITH_TIMEOUT(allAtCentre(shipped), 10000);
    // The first check of a new file's day sent what it held then; later checks send
    // nothing more.
    QTest::qWait(700);
    office.forget();
    QTest::qWait(700);
    QCOMPARE(office.sentAgain(), 0);

    QString output;
    int lacking = 0;
    if (damage == "truncate") {
        QVERIFY(cluster.sql("TRUNCATE calling.events", output));
        lacking = int(shipped.size());
    } else if (damage == "delete") {
        QVERIFY(
            cluster.sql("DELETE FROM calling.events WHERE office = 'A' AND seq % 3 = 0", output));
        for (const QString &row : shipped)
            lacking += row.section('|', 1, 1).toLongLong() % 3 == 0;
    } else if (damage == "backup") {
        // The PC's disk is restored from the backup, and the server starts again.
        office.stop();
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(path + suffix);
        QVERIFY(QFile::copy(backup, path));
        office.start();
        office.startShipping();
        office.makeEvents(5);
    } else if (damage == "mark behind") {
        office.stop();
        QVERIFY(QFile::remove(markPath));
        QVERIFY(QFile::copy(earlierMark, markPath));
        // The new events are in the file before the shipper starts, so its first batch
        // holds both what the centre has and what it lacks.
        office.start();
        office.makeEvents(5);
        office.forget();
        office.startShipping();
    } else {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "office-deletes");
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery remove(db);
        QVERIFY(remove.exec("PRAGMA busy_timeout = 5000"));
        QVERIFY2(remove.exec("DELETE FROM events WHERE id <= 10"),
                 qPrintable(remove.lastError().text()));
        remove.finish();
        db.close();
        db = {};
        QSqlDatabase::removeDatabase("office-deletes");
        office.makeEvents(3);
    }

    // Everything the office holds reaches the centre, each once, and a day that is whole
    // there is not sent again.
    QTRY_VERIFY_WITH_TIMEOUT(allAtCentre(localEvents(path)), 15000);
    if (damage == "backup") {
        // Only what the centre did not hold was sent: the new run's events.
        const QStringList local = localEvents(path);
        const qsizetype missing = QSet<QString>(local.begin(), local.end())
                                      .subtract(QSet<QString>(shipped.begin(), shipped.end()))
                                      .size();
        QVERIFY(missing >= 5);
        QVERIFY2(office.sentAgain() <= missing, qPrintable(office.said.join('\n')));
    } else
        QTRY_COMPARE_WITH_TIMEOUT(office.sentAgain(), lacking, 5000);
    if (damage == "office deletes" || damage == "backup") {
        // What the office deleted, or lost to the backup, stays at the centre.
        QVERIFY(allAtCentre(shipped));
    }
    if (damage == "mark behind") {
        // The events the centre had were passed by, not refused with the batch.
        QVERIFY2(!office.said.join('\n').contains("nem érhető el"),
                 qPrintable(office.said.join('\n')));
    }
    QTest::qWait(700);
    const int after = office.sentAgain();
    QTest::qWait(700);
    QCOMPARE(office.sentAgain(), after);
}

void CentralShipping::batchIsNotSentIntoATransactionLeftOpen() {
    QuickOffice office(cluster.connection("office_a"));
    const auto stop = qScopeGuard([&] { office.stop(); });
    office.makeEvents(3);
    QVERIFY(office.history->flush(5000));
    const QString localName = QStringLiteral("left-open-local");
    const QString centralName = QStringLiteral("left-open-central");
    const auto close = qScopeGuard([&] {
        historydatabase::close(localName);
        historydatabase::close(centralName);
    });
    QString error;
    ShipmentBatch batch;
    {
        const QSqlDatabase local =
            historydatabase::open(office.history->path(), localName, true, error);
        QVERIFY2(local.isOpen(), qPrintable(error));
        QVERIFY2(batch.readAfter(local, 0, 100, error), qPrintable(error));
    }
    QVERIFY(batch.size() >= 3);
    StallWatch watch(5000);
    QSqlDatabase central =
        centraldatabase::open(office.config.connection, centralName, {}, watch, error);
    QVERIFY2(central.isOpen(), qPrintable(error));
    // Inside a transaction the statement would only count once that is committed: the
    // batch is refused instead of being called sent.
    QVERIFY(central.transaction());
    QVERIFY(!batch.send(central, "A", error));
    QVERIFY2(error.contains("not ready"), qPrintable(error));
    QVERIFY(central.rollback());
    QVERIFY2(batch.send(central, "A", error), qPrintable(error));
    QVERIFY(allAtCentre(localEvents(office.history->path())));
}

void CentralShipping::schemaOfVersion1IsBroughtUp() {
    QString output;
    QVERIFY2(cluster.sql("CREATE DATABASE city_v1", output, "city_admin", "postgres"),
             qPrintable(output));
    QVERIFY2(cluster.sqlFile(CENTRAL_SCHEMA_V1, output, "city_v1"), qPrintable(output));
    QVERIFY2(cluster.sql("SELECT calling.add_office('office_a', 'A');"
                         "INSERT INTO calling.events (office, file, id, run, day, at, ms, kind, "
                         "ticket, issue, sent) VALUES "
                         "('A', 'f1', 1, 1, '2026-03-02', '2026-03-02 08:00:00', 1000, 'issued', "
                         "7, 1, 1), "
                         "('A', 'f1', 2, 1, '2026-03-02', '2026-03-02 08:01:00', 61000, "
                         "'announced', 7, 1, 1)",
                         output, "city_admin", "city_v1"),
             qPrintable(output));
    QVERIFY2(cluster.sqlFile(CENTRAL_SCHEMA, output, "city_v1"), qPrintable(output));
    // Running it again changes nothing.
    QVERIFY2(cluster.sqlFile(CENTRAL_SCHEMA, output, "city_v1"), qPrintable(output));
    QVERIFY(
        cluster.sql("SELECT version FROM calling.schema_version", output, "city_admin", "city_v1"));
    QCOMPARE(output, "2");
    // The events have the identities the office gives the events of such a file, and the
    // announcement still names its ticket.
    QVERIFY(cluster.sql("SELECT e.origin, e.seq, e.kind, i.seq FROM calling.events e JOIN "
                        "calling.events i ON i.office = e.office AND i.origin = e.issue_origin "
                        "AND i.seq = e.issue_seq ORDER BY e.seq",
                        output, "city_admin", "city_v1"));
    QCOMPARE(output, "f1|2|issued|2\nf1|4|announced|2");
    // They were moved to the table of their month, and the table they were in is gone.
    QVERIFY(cluster.sql("SELECT DISTINCT tableoid::regclass FROM calling.events; "
                        "SELECT to_regclass('calling.events_unpartitioned') IS NULL",
                        output, "city_admin", "city_v1"));
    QCOMPARE(output, "calling.events_2026_03\nt");
    QVERIFY(cluster.sql("SELECT rolconnlimit FROM pg_roles WHERE rolname = 'office_a'", output));
    QCOMPARE(output, "3");
}

void CentralShipping::eventsAreKeptByMonthAndEachOnce() {
    // A day of a month that has no table yet: the default table takes it, the month's
    // table is made when the DBA adds the months, and the event is still refused the second
    // time wherever it is kept. An office's login reaches the months only through the
    // events, so row-level security holds for them.
    const QString day = QDate::currentDate().addYears(-4).toString("yyyy-MM-02");
    const QString month = "calling.events_" + day.left(7).replace('-', '_');
    const QString insert =
        QStringLiteral("INSERT INTO calling.events (office, origin, seq, day, at, ms, "
                       "kind, ticket) VALUES ('A', 'by-month', 1, '%1', '%1 08:00', 0, "
                       "'issued', 1) ON CONFLICT DO NOTHING RETURNING seq")
            .arg(day);
    const QString where = QStringLiteral("SELECT tableoid::regclass FROM calling.events WHERE "
                                         "office = 'A' AND origin = 'by-month'");
    QString output;
    QVERIFY2(cluster.sql(insert, output, "office_a"), qPrintable(output));
    QCOMPARE(output, "1");
    QVERIFY2(cluster.sql(insert, output, "office_a"), qPrintable(output));
    QCOMPARE(output, "");
    QVERIFY(cluster.sql(where, output));
    QCOMPARE(output, "calling.events_default");
    QVERIFY2(cluster.sql("SELECT calling.add_months()", output), qPrintable(output));
    QVERIFY2(output.toInt() >= 1, qPrintable(output));
    QVERIFY(cluster.sql(where, output));
    QCOMPARE(output, month);
    QVERIFY2(cluster.sql(insert, output, "office_a"), qPrintable(output));
    QCOMPARE(output, "");
    // Nothing is left in the default table.
    QVERIFY(cluster.sql("SELECT count(*) FROM calling.events_default", output));
    QCOMPARE(output, "0");
    QVERIFY(!cluster.sql("SELECT count(*) FROM " + month, output, "office_b"));
    QVERIFY2(output.contains("permission denied"), qPrintable(output));
    QVERIFY(!cluster.sql("SELECT calling.add_months()", output, "office_b"));
    QVERIFY2(output.contains("permission denied"), qPrintable(output));
}

void CentralShipping::officesShipOnToThePromotedStandby() {
    PostgresCluster standby;
    QString why;
    QVERIFY2(standby.startStandbyOf(cluster, why), qPrintable(why));
    Office a;
    Office b;
    const auto stopBoth = qScopeGuard([&] {
        a.tearDown();
        b.tearDown();
    });
    startOffice(a, "A", {}, &standby);
    startOffice(b, "B", {}, &standby);
    if (QTest::currentTestFailed())
        return;
    callFor(2000, {&a, &b});
    QTRY_VERIFY_WITH_TIMEOUT(!centralEvents("A").isEmpty() && !centralEvents("B").isEmpty(), 15000);
    // The standby takes no writes while it follows the primary.
    QString output;
    QVERIFY(!standby.sql("INSERT INTO calling.offices VALUES ('C', 'office_c')", output));
    QVERIFY2(output.contains("read-only transaction"), qPrintable(output));

    // The standby falls behind: it stops streaming while the offices ship on into the
    // primary, which confirms those events. Then the primary dies mid-day; the offices call
    // on, and the standby is made the primary, without the events it never had.
    QVERIFY2(standby.sql("ALTER SYSTEM SET primary_conninfo = ''", output), qPrintable(output));
    QVERIFY2(standby.sql("SELECT pg_reload_conf()", output), qPrintable(output));
    QTRY_VERIFY_WITH_TIMEOUT(
        standby.sql("SELECT count(*) FROM pg_stat_wal_receiver", output) && output == "0", 10000);
    const qsizetype onStandby = centralEvents("A", &standby).size();
    callFor(1500, {&a, &b});
    QTRY_VERIFY_WITH_TIMEOUT(centralEvents("A").size() > onStandby, 10000);
    QCOMPARE(centralEvents("A", &standby).size(), onStandby);
    const qsizetype lackedBefore = a.output().count("hiányzott");
    QVERIFY(cluster.stopAbruptly());
    callFor(1500, {&a, &b});
    QVERIFY(standby.promote());
    QElapsedTimer sincePromoted;
    sincePromoted.start();
    callFor(1500, {&a, &b});
    // Both offices ship on to it within a minute, every event once. The centre also holds
    // what earlier cases shipped as A and B: only the events of these offices' own runs
    // count.
    const auto ofTheseRuns = [&](const QString &code, const QStringList &local) {
        QSet<QString> origins;
        for (const QString &row : local)
            origins << row.section('|', 0, 0);
        QStringList rows = centralEvents(code, &standby);
        rows.removeIf(
            [&](const QString &row) { return !origins.contains(row.section('|', 0, 0)); });
        return rows;
    };
    QTRY_COMPARE_WITH_TIMEOUT(ofTheseRuns("A", localEvents(a)), localEvents(a), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(ofTheseRuns("B", localEvents(b)), localEvents(b),
                              60000 - int(sincePromoted.elapsed()));
    // Office A's check of its days at the reconnect found what the standby lacked.
    QVERIFY2(a.output().count("hiányzott") > lackedBefore, qPrintable(a.output()));
    for (Office *office : {&a, &b}) {
        QCOMPARE(office->output().count("A városi adatbázis nem érhető el"), 1);
        QTRY_COMPARE_WITH_TIMEOUT(office->output().count(" újra elérhető: "), 1, 5000);
    }
}

QTEST_GUILESS_MAIN(CentralShipping)
#include "tst_centralshipping.moc"
