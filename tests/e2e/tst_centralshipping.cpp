// SPDX-License-Identifier: GPL-3.0-or-later
// The city's database, on a real PostgreSQL the test starts itself: two real offices
// (servers with the unit simulator) ship their day; the centre goes down and comes back,
// an office is killed and restarted, an office's history file is replaced; and every
// office's local events arrive exactly once. One office's login cannot touch another's
// rows.
#include "postgrescluster.h"
#include "server/central/centraldatabase.h"
#include "server/central/connectioninfo.h"
#include "server/central/stallwatch.h"
#include "server/history/historydatabase.h"
#include "systemrun.h"

#include <QDir>
#include <QFile>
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
    void cleanup() { cluster.startAgain(); }
    void officesShipEveryEventOnceThroughOutagesKillsAndNewFiles();
    void badCentralIniIsSaidOnceAndTheOfficeRunsOn();
    void officeCannotTouchAnotherOfficesRows();
    void newerSchemaIsRefused();

private:
    void startOffice(Office &office, const QString &code);
    // The statistics page of office A, whose web pages listen on `webPort`.
    QString statsPage(const QByteArray &path = "/stats");
    // Runs the offices for `ms` while their clerks take tickets, so events keep coming.
    void callFor(int ms, std::initializer_list<Office *> offices);
    // The city's report of `day` from the real program, as "office,issued,called" lines.
    QStringList cityReport(const QString &day);
    // The office's local events as "file|id|day|kind|ticket", sorted.
    QStringList localEvents(const Office &office);
    // The centre's events of the office, the same way.
    QStringList centralEvents(const QString &code);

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

void CentralShipping::startOffice(Office &office, const QString &code) {
    office.setUp();
    QFile ini(office.folder.filePath("central.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("connection=%1\noffice=%2\nname=Office %2\nreport_connection=%3\n")
                  .arg(cluster.connection("office_" + code.toLower()), code,
                       cluster.connection("city_report"))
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

QStringList CentralShipping::localEvents(const Office &office) {
    QStringList rows;
    const QString name = QStringLiteral("local-events");
    {
        QString error;
        const QSqlDatabase db = historydatabase::open(office.historyPath(), name, true, error);
        const QString file = historydatabase::identityOf(db);
        QSqlQuery query(db);
        query.exec("SELECT id, day, kind, ticket FROM events");
        while (query.next())
            rows << QStringList{file, query.value(0).toString(), query.value(1).toString(),
                                query.value(2).toString(), query.value(3).toString()}
                        .join('|');
    }
    historydatabase::close(name);
    rows.sort();
    return rows;
}

QStringList CentralShipping::centralEvents(const QString &code) {
    QString output;
    if (!cluster.sql(QStringLiteral("SELECT file, id, day, kind, ticket FROM calling.events "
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
    QTRY_VERIFY_WITH_TIMEOUT(a.output().contains("Central database not reachable"), 15000);
    QVERIFY(localEvents(a).size() > beforeOutage);
    // The statistics page says the centre is out, and how many wait.
    QVERIFY2(statsPage().contains(
                 QRegularExpression("Központ: nem válaszol \\([1-9][0-9]* esemény vár\\)")),
             qPrintable(statsPage()));
    QVERIFY(cluster.startAgain());
    QTRY_VERIFY_WITH_TIMEOUT(a.output().contains("Central database reachable again"), 40000);
    // Said once when it started and once when it ended, however many tries between.
    QCOMPARE(a.output().count("Central database not reachable"), 1);
    QCOMPARE(a.output().count("Central database reachable again"), 1);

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

    // A new history file: its events arrive beside the old ones, which stay.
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
            for (const QString &row : oldFile + fresh)
                if (!now.contains(row))
                    return false;
            return now.size() == oldFile.size() + fresh.size();
        }(),
        30000);
    QVERIFY(localEvents(a).first().section('|', 0, 0) != oldFile.first().section('|', 0, 0));

    // The city's report, read by the real program through the reporting login, counts as
    // SQL does: tickets issued today, and those whose call went out.
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    QString counted;
    QTRY_VERIFY_WITH_TIMEOUT(centralEvents("A").size() == oldFile.size() + localEvents(a).size(),
                             20000);
    stopProcess(a.server);
    stopProcess(b.server);
    QVERIFY(cluster.sql(
        QStringLiteral("SELECT i.office, count(*), count(c.issue) FROM calling.events i "
                       "LEFT JOIN (SELECT DISTINCT office, file, issue FROM calling.events "
                       "WHERE kind = 'announced' AND sent = 1) c ON c.office = i.office AND "
                       "c.file = i.file AND c.issue = i.id WHERE i.kind = 'issued' AND "
                       "i.day = '%1' GROUP BY i.office ORDER BY i.office")
            .arg(today),
        counted));
    QStringList expected;
    for (const QString &row : counted.split('\n'))
        expected << row.section('|', 0, 0) + "," + row.section('|', 1, 2).replace('|', ',');
    QCOMPARE(expected.size(), 2);
    QCOMPARE(cityReport(today), expected);
}

QStringList CentralShipping::cityReport(const QString &day) {
    QTemporaryDir reader;
    QFile ini(reader.filePath("central.ini"));
    if (!ini.open(QIODevice::WriteOnly))
        return {"no central.ini"};
    ini.write(QStringLiteral("connection=%1\noffice=A\nreport_connection=%2\n")
                  .arg(cluster.connection("office_a"), cluster.connection("city_report"))
                  .toUtf8());
    ini.close();
    QProcess report;
    report.setWorkingDirectory(reader.path());
    report.start(VORENTA_EXECUTABLE, {"--city-report-csv", day});
    if (!report.waitForFinished(20000) || report.exitCode() != 0)
        return {"failed: " + QString::fromLocal8Bit(report.readAllStandardError())};
    // office,name,issued,called,...: the office and its two counts; the city's line last.
    QStringList rows;
    for (const QString &line : QString::fromUtf8(report.readAllStandardOutput()).split('\n'))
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
    QVERIFY(!output.contains("Central database"));
}

void CentralShipping::officeCannotTouchAnotherOfficesRows() {
    QString output;
    const QString row =
        "INSERT INTO calling.events (office, file, id, run, day, at, ms, kind, ticket) "
        "VALUES ('%1', 'f', 1, 1, '2026-01-05', '2026-01-05 08:00:00', 0, 'issued', 1)";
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
    QVERIFY(cluster.sql("SELECT count(*) FROM calling.events WHERE office = 'A' AND file = 'f'",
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
    QVERIFY2(cluster.sql("UPDATE calling.schema_version SET version = 2", output),
             qPrintable(output));
    QVERIFY(!centraldatabase::open(*info, name, {}, watch, error).isOpen());
    historydatabase::close(name);
    QVERIFY2(error.contains("version 2, newer"), qPrintable(error));
    QVERIFY(cluster.sql("UPDATE calling.schema_version SET version = 1", output));
}

QTEST_GUILESS_MAIN(CentralShipping)
#include "tst_centralshipping.moc"
