// SPDX-License-Identifier: GPL-3.0-or-later
// The office day on the real programs, across its seams: a second server on the same
// folder, an orderly stop in the middle of the day, a run left on overnight and killed
// in the morning, and a start in a folder that has become read-only.
#include "officeday.h"

#include <QDir>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QtTest>

using officeday::status;
using officeday::timesPrinted;

namespace {
const QStringList quietUnits{"--console", "--no-sound"};
} // namespace

class OfficeDay : public SystemFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup() { tearDown(); }
    void secondServerIsRefused();
    void orderlyStopKeepsTheQueueAndNumbering();
    void runFromYesterdayKilledTodayRestoresTodaysTickets();
    void readOnlyFolderKeepsTheRestoredQueue();

private:
    // Stops the server with SIGTERM; true when it stopped cleanly.
    bool stopServer();
};

void OfficeDay::init() {
    setUp();
    // Every case starts with a folder of its own history and day state.
    for (const QString &name : QDir(folder.path()).entryList({"history*"}, QDir::Files))
        QVERIFY(QFile::remove(folder.filePath(name)));
    connect(&server, &QProcess::readyReadStandardOutput, this,
            [this]() { serverOutput += QString::fromUtf8(server.readAllStandardOutput()); });
}

bool OfficeDay::stopServer() {
    const bool clean = stopProcess(server);
    serverOutput += QString::fromUtf8(server.readAll());
    return clean;
}

void OfficeDay::secondServerIsRefused() {
    startUnits(quietUnits);
    systemrun::startServer(server, folder.path());
    QVERIFY2(connectClerk(), "the server's listener did not open");

    QProcess second;
    QString said;
    connect(&second, &QProcess::readyReadStandardOutput, this,
            [&]() { said += QString::fromUtf8(second.readAllStandardOutput()); });
    systemrun::startServer(second, folder.path());
    // Started with --start, it waits for no click: it ends at once, refused, with one line.
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitCode(), 3);
    said += QString::fromUtf8(second.readAllStandardOutput());
    QVERIFY2(said.contains("A szerver már fut ebben a mappában") &&
                 said.contains(QString::number(server.processId())),
             qPrintable(said));
    QCOMPARE(said.count("A szerver már fut"), 1);
    QVERIFY2(!said.contains("Box waiting for a click"), qPrintable(said));
    // The first goes on.
    QCOMPARE(status(clerk, 0).next, QByteArray("---"));
    QVERIFY(stopServer());
}

void OfficeDay::orderlyStopKeepsTheQueueAndNumbering() {
    startUnits(quietUnits + QStringList{"--press", "1,2"});
    systemrun::startServer(server, folder.path());
    QTRY_VERIFY_WITH_TIMEOUT(timesPrinted(trace, 2) == 1, 40000);
    QVERIFY(stopServer());

    // The customers hold tickets 1 and 2; the next one pressed after the restart is 3.
    QVERIFY(stopProcess(units));
    startUnits(quietUnits + QStringList{"--press", "1"});
    systemrun::startServer(server, folder.path());
    QVERIFY2(connectClerk(), "the server's listener did not open");
    QTRY_VERIFY_WITH_TIMEOUT(timesPrinted(trace, 3) == 1, 20000);
    QCOMPARE(timesPrinted(trace, 1), 1);
    const officeday::Status first = status(clerk, 0);
    QCOMPARE(first.next, QByteArray("1"));
    QCOMPARE(first.waiting, 2);
    const officeday::Status second = status(clerk, 1);
    QCOMPARE(second.next, QByteArray("2"));
    QCOMPARE(second.waiting, 1);
    clerk.abort();
    QVERIFY(stopServer());
    QVERIFY2(serverOutput.contains("A mai sorok visszaálltak a jegytörténetből rendes leállás "
                                   "után: 2 vár, 0 hívás függőben, a következő sorszám 3"),
             qPrintable(serverOutput));
}

void OfficeDay::runFromYesterdayKilledTodayRestoresTodaysTickets() {
    const QDate today = QDate::currentDate();
    if (QTime::currentTime() > QTime(23, 58))
        QSKIP("too close to midnight for a clock that starts yesterday");
    // The server's clock starts six seconds before midnight: ticket 1 is printed
    // yesterday, and ticket 2, after the printer's 10 s pause, today. The margins allow for
    // a slow start-up and for a pause timer that fires up to half a second early.
    startUnits(quietUnits + QStringList{"--press", "1,2"});
    qputenv("VORENTA_CLOCK_START",
            QDateTime(today.addDays(-1), QTime(23, 59, 54)).toString(Qt::ISODate).toLatin1());
    systemrun::startServer(server, folder.path());
    qunsetenv("VORENTA_CLOCK_START");
    QTRY_VERIFY_WITH_TIMEOUT(timesPrinted(trace, 2) == 1, 40000);
    server.kill();
    QVERIFY(server.waitForFinished(5000));
    serverOutput += QString::fromUtf8(server.readAll());
    QTRY_COMPARE_WITH_TIMEOUT(
        officeday::printedDates(trace),
        (QStringList{today.addDays(-1).toString(Qt::ISODate), today.toString(Qt::ISODate)}), 5000);

    systemrun::startServer(server, folder.path());
    QVERIFY2(connectClerk(), "the server's listener did not open");
    QCOMPARE(status(clerk, 0).next, QByteArray("---"));
    const officeday::Status second = status(clerk, 1);
    QCOMPARE(second.next, QByteArray("2"));
    QCOMPARE(second.waiting, 1);
    clerk.abort();
    QVERIFY(stopServer());
    QVERIFY2(serverOutput.contains("A mai sorok visszaálltak a jegytörténetből váratlan leállás "
                                   "után: 1 vár, 0 hívás függőben, a következő sorszám 3"),
             qPrintable(serverOutput));
}

void OfficeDay::readOnlyFolderKeepsTheRestoredQueue() {
    startUnits(quietUnits + QStringList{"--press", "1,2"});
    systemrun::startServer(server, folder.path());
    QTRY_VERIFY_WITH_TIMEOUT(timesPrinted(trace, 2) == 1, 40000);
    QVERIFY(stopServer());

    // Root writes through file modes, so the folder is made read-only by a mount.
    const QString path = folder.path();
    if (!officeday::run("mount", {"--bind", path, path}))
        QSKIP("cannot bind-mount the folder (needs root)");
    const auto unmount = qScopeGuard([&] {
        stopProcess(server);
        officeday::run("umount", {path});
    });
    QVERIFY(officeday::run("mount", {"-o", "remount,bind,ro", path, path}));
    QVERIFY(!QFile(QDir(path).filePath("probe")).open(QIODevice::WriteOnly));

    systemrun::startServer(server, path);
    QVERIFY2(connectClerk(), "the server's listener did not open");
    const officeday::Status first = status(clerk, 0);
    QCOMPARE(first.next, QByteArray("1"));
    QCOMPARE(first.waiting, 1);
    QCOMPARE(status(clerk, 1).next, QByteArray("2"));
    clerk.abort();
    stopServer();
    QVERIFY2(serverOutput.contains("A mai sorok visszaálltak a jegytörténetből rendes leállás "
                                   "után: 2 vár, 0 hívás függőben, a következő sorszám 3"),
             qPrintable(serverOutput));
}

QTEST_MAIN(OfficeDay)
#include "tst_officeday.moc"
