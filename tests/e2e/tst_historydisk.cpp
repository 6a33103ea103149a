// SPDX-License-Identifier: GPL-3.0-or-later
// The ticket history against a disk that refuses it, on the real programs: a full disk
// that gets space again, a database locked by a clean-up for 3 s, and a damaged page.
// Every printed ticket must reach the history, and the calling must go on meanwhile.
#include "officeday.h"
#include "server/core/commlog.h"
#include "server/core/serversettings.h"
#include "server/history/tickethistory.h"
#include "support/scriptedprompts.h"

#include <algorithm>
#include <QDir>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

using officeday::historyTickets;
using officeday::timesPrinted;

namespace {
const QStringList quietUnits{"--console", "--no-sound"};
} // namespace

class HistoryDisk : public SystemFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup() { tearDown(); }
    void fullDiskThenSpaceKeepsEveryPrintedTicket();
    void databaseLockedForThreeSecondsLosesNothing();
    void damagedPageIsMovedAsideAndReported();

private:
    bool stopServer();
    // The clerk at counter 1 takes the next customer.
    void takeNext();
};

void HistoryDisk::init() {
    setUp();
    // Every case starts with a folder of its own history and day state.
    for (const QString &name : QDir(folder.path()).entryList({"history*"}, QDir::Files))
        QVERIFY(QFile::remove(folder.filePath(name)));
    connect(&server, &QProcess::readyReadStandardOutput, this,
            [this]() { serverOutput += QString::fromUtf8(server.readAllStandardOutput()); });
}

bool HistoryDisk::stopServer() {
    const bool clean = stopProcess(server);
    serverOutput += QString::fromUtf8(server.readAll());
    return clean;
}

void HistoryDisk::takeNext() {
    clerk.write("NN0");
    clerk.flush();
    QTest::qWait(300);
}

void HistoryDisk::fullDiskThenSpaceKeepsEveryPrintedTicket() {
    const QString path = folder.path();
    if (!officeday::run("mount", {"-t", "tmpfs", "-o", "size=1M", "tmpfs", path}))
        QSKIP("cannot mount a small tmpfs for the working folder (needs root)");
    const auto unmount = qScopeGuard([&] {
        stopProcess(server);
        stopProcess(units);
        officeday::run("umount", {path});
    });
    systemrun::prepareServerFolder(path, port);
    // The units' announcement files go elsewhere: only the server's files are on the
    // small disk.
    QTemporaryDir voice;
    startUnits(quietUnits + QStringList{"--press", "1,2,1", "--voice-dir", voice.path()});
    systemrun::startServer(server, path);
    QVERIFY2(connectClerk(), "the server's listener did not open");
    QTRY_VERIFY_WITH_TIMEOUT(timesPrinted(trace, 1) == 1, 20000);

    // The disk fills up: tickets 2 and 3 are printed and ticket 1 is taken meanwhile.
    QFile filler(QDir(path).filePath("filler"));
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size()) {
    }
    filler.close();
    takeNext();
    QTRY_VERIFY_WITH_TIMEOUT(timesPrinted(trace, 3) == 1, 40000);
    QTRY_VERIFY_WITH_TIMEOUT(serverOutput.contains("JEGYTÖRTÉNET: nem írható: "), 10000);

    QVERIFY(filler.remove());
    QTRY_VERIFY_WITH_TIMEOUT(serverOutput.contains(" újra írható; a várakozó "), 25000);
    // One failure, reported once each way, however the full disk let small writes by.
    QCOMPARE(serverOutput.count("JEGYTÖRTÉNET: nem írható: "), 1);
    QCOMPARE(serverOutput.count(" újra írható; a várakozó "), 1);
    clerk.abort();
    QVERIFY(stopServer());
    QCOMPARE(historyTickets(path, "issued"), (QStringList{"1", "2", "3"}));
    QCOMPARE(historyTickets(path, "taken"), QStringList{"1"});
}

void HistoryDisk::databaseLockedForThreeSecondsLosesNothing() {
    startUnits(quietUnits + QStringList{"--press", "1,2"});
    systemrun::startServer(server, folder.path());
    QVERIFY2(connectClerk(), "the server's listener did not open");
    QTRY_VERIFY_WITH_TIMEOUT(timesPrinted(trace, 1) == 1, 20000);
    QElapsedTimer sincePrint;
    sincePrint.start();

    // A clean-up holds the write lock for 3 s around the moment ticket 2 is printed (the
    // printer pauses 10 s after each ticket), while the clerk takes ticket 1.
    QTest::qWait(std::max(0, int(8000 - sincePrint.elapsed())));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "cleanup");
        db.setDatabaseName(folder.filePath("history.sqlite"));
        db.setConnectOptions("QSQLITE_BUSY_TIMEOUT=5000");
        QVERIFY(db.open());
        QSqlQuery lock(db);
        QVERIFY2(lock.exec("BEGIN IMMEDIATE"), qPrintable(lock.lastError().text()));
        takeNext();
        QTest::qWait(2700);
        QVERIFY(lock.exec("COMMIT"));
    }
    QSqlDatabase::removeDatabase("cleanup");
    QTRY_VERIFY_WITH_TIMEOUT(timesPrinted(trace, 2) == 1, 20000);
    QTest::qWait(500);
    clerk.abort();
    QVERIFY(stopServer());
    QCOMPARE(historyTickets(folder.path(), "issued"), (QStringList{"1", "2"}));
    QCOMPARE(historyTickets(folder.path(), "taken"), QStringList{"1"});
}

void HistoryDisk::damagedPageIsMovedAsideAndReported() {
    // A morning of 400 tickets, one a second from 9:00, then an orderly stop.
    {
        ServerSettings settings(folder.path());
        ScriptedPrompts prompts;
        CommLog log(settings, prompts);
        TicketHistory history(folder.path(), log);
        QDateTime now(QDate::currentDate(), QTime(9, 0));
        history.clock = [&] {
            return now;
        };
        history.beginRun();
        for (int ticket = 1; ticket <= 400; ++ticket) {
            now = now.addSecs(1);
            history.recordIssued(quint16(ticket), quint8(ticket % 2), 0, true);
        }
        history.endRun();
    }
    // One page of events is overwritten.
    QFile file(folder.filePath("history.sqlite"));
    QVERIFY(file.open(QIODevice::ReadWrite));
    const qint64 offset = file.readAll().indexOf(QDateTime(QDate::currentDate(), QTime(9, 3, 20))
                                                     .toString("yyyy-MM-dd HH:mm:ss")
                                                     .toLatin1());
    QVERIFY(offset > 0);
    file.seek(offset / 4096 * 4096);
    file.write(QByteArray(4096, '\x5a'));
    file.close();

    QProcess report;
    report.setWorkingDirectory(folder.path());
    report.start(VORENTA_EXECUTABLE, {"--report"});
    QVERIFY(report.waitForFinished(20000));
    QCOMPARE(report.exitCode(), 1);
    const QString refused = QString::fromUtf8(report.readAllStandardError());
    QVERIFY2(refused.contains("is damaged") && refused.contains("Start the server"),
             qPrintable(refused));

    startUnits(quietUnits);
    systemrun::startServer(server, folder.path());
    // Said in the log and in a notice that does not hold up the start.
    QTRY_VERIFY_WITH_TIMEOUT(serverOutput.contains(" sérült volt ("), 20000);
    QVERIFY(stopServer());
    const QStringList aside =
        QDir(folder.path()).entryList({"history.sqlite.damaged-*"}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    static const QRegularExpression restored(
        "A mai sorok visszaálltak a jegytörténetből rendes leállás után: (\\d+) vár");
    // The events the damage took come back from the day state, and the new file holds
    // them again.
    QVERIFY2(serverOutput.contains("eseménye csak a napi állapotban volt meg"),
             qPrintable(serverOutput));
    QCOMPARE(restored.match(serverOutput).captured(1).toInt(), 400);
    QCOMPARE(historyTickets(folder.path(), "issued").size(), 400);
}

QTEST_MAIN(HistoryDisk)
#include "tst_historydisk.moc"
