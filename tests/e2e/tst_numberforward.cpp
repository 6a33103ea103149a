// SPDX-License-Identifier: GPL-3.0-or-later
// The day's numbering only goes forward and no waiting customer is dropped, whatever
// happens to the folder, the history file or the clock between two runs of the real
// server: the units press twice, the first run prints ticket 1 and is killed in the
// printer's pause, something happens, and the next run must print ticket 2 (never 1
// again) and still hold ticket 1. Counted from what the units printed.
#include "officeday.h"
#include "phonepage.h"
#include "server/core/commlog.h"
#include "server/core/folderidentity.h"
#include "server/core/serversettings.h"
#include "server/history/tickethistory.h"
#include "support/scriptedprompts.h"
#include "support/server/historyformat.h"

#include <QDir>
#include <QDirIterator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

using officeday::status;
using officeday::timesPrinted;

namespace {
const QStringList quietUnits{"--console", "--no-sound"};
const QStringList historyFiles{"history.sqlite", "history.sqlite-wal", "history.sqlite-shm"};
} // namespace

class NumberForward : public SystemFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void nextRunGoesOnAfter_data();
    void nextRunGoesOnAfter();
    void historyDeletedWhileRunningIsStartedAgain();
    void readOnlyRunWithStaleLockThenWritable_data();
    void readOnlyRunWithStaleLockThenWritable();
    void announcedCallIsNotRepeatedAfterAKill_data();
    void announcedCallIsNotRepeatedAfterAKill();
    void newDayAtNoonLeavesTheMorningsPhoneBehind();
    void phoneKeepsItsTicketAcrossMidnightAndARestart();
    void twoReadOnlyMountsRefuseTheSecondServer();

private:
    // Starts the server in `path` until ticket `ticket` is printed, then kills it.
    void printThenKill(const QString &path, int ticket);
    // Starts the server until ticket `ticket` is printed and checks that queue 0 holds
    // `waiting` tickets, ticket `first` first, and that no number was printed twice.
    void printAndCheckQueue(const QString &path, int ticket, int waiting,
                            const QByteArray &first = "1");
    bool mountReadOnly(const QString &from, const QString &at);

    QTemporaryDir stateHome;
    QStringList mounts;
};

void NumberForward::init() {
    setUp();
    // Every case starts with a folder without history, day state or lock.
    const QDir dir(folder.path());
    for (const QString &name :
         dir.entryList({"history*", "vorenta.lock"}, QDir::Files | QDir::Hidden))
        QVERIFY(QFile::remove(dir.filePath(name)));
    for (const QString &name : QDir(stateHome.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        QVERIFY(QDir(stateHome.filePath(name)).removeRecursively());
    // A read-only folder's day state goes to the user's state folder: this test's own.
    QVERIFY(stateHome.isValid());
    qputenv("XDG_STATE_HOME", stateHome.path().toLocal8Bit());
    connect(&server, &QProcess::readyReadStandardOutput, this,
            [this]() { serverOutput += QString::fromUtf8(server.readAllStandardOutput()); });
}

void NumberForward::cleanup() {
    stopProcess(server);
    // Nothing may hold a mounted folder open.
    stopProcess(units);
    for (const QString &mount : mounts)
        officeday::run("umount", {mount});
    mounts.clear();
    qunsetenv("XDG_STATE_HOME");
    qunsetenv("XDG_RUNTIME_DIR");
    qunsetenv("VORENTA_CLOCK_START");
    qunsetenv("VORENTA_BOOT_CLOCK_AHEAD");
    tearDown();
}

void NumberForward::printThenKill(const QString &path, int ticket) {
    systemrun::startServer(server, path);
    QTRY_VERIFY_WITH_TIMEOUT(timesPrinted(trace, ticket) == 1, 20000);
    server.kill();
    QVERIFY(server.waitForFinished(5000));
}

void NumberForward::printAndCheckQueue(const QString &path, int ticket, int waiting,
                                       const QByteArray &first) {
    systemrun::startServer(server, path);
    QVERIFY2(connectClerk(), "the server's listener did not open");
    QTRY_VERIFY_WITH_TIMEOUT(timesPrinted(trace, ticket) == 1, 20000);
    for (int printed = 1; printed <= ticket; ++printed)
        QVERIFY2(timesPrinted(trace, printed) == 1,
                 qPrintable(QString("ticket %1 printed %2 times")
                                .arg(printed)
                                .arg(timesPrinted(trace, printed))));
    const officeday::Status queue = status(clerk, 0);
    QCOMPARE(queue.next, first);
    QCOMPARE(queue.waiting, waiting);
    clerk.abort();
}

bool NumberForward::mountReadOnly(const QString &from, const QString &at) {
    if (!officeday::bindReadOnly(from, at))
        return false;
    mounts.prepend(at);
    return true;
}

void NumberForward::nextRunGoesOnAfter_data() {
    QTest::addColumn<QString>("happening");
    QTest::newRow("history deleted") << "deleted";
    QTest::newRow("history of a newer format") << "newer";
    QTest::newRow("history damaged") << "damaged";
    QTest::newRow("clock set back across midnight") << "clock";
    QTest::newRow("clock a day ahead, then put right") << "ahead";
    QTest::newRow("the next real morning, after the clock was a day ahead") << "morning";
    QTest::newRow("a backup of the history copied back") << "backup";
    QTest::newRow("a day state copied from another folder") << "foreign";
    QTest::newRow("the whole disk read-only") << "readonly";
}

void NumberForward::nextRunGoesOnAfter() {
    QFETCH(QString, happening);
    const QDir dir(folder.path());
    // A backup is taken after a first ticket, and copied back after a second; the clock
    // is set a day ahead after a first ticket.
    const bool clockAhead = happening == "ahead" || happening == "morning";
    const int before = happening == "backup" || clockAhead ? 1 : 0;
    startUnits(quietUnits + QStringList{"--press", before ? "1,1,1" : "1,1"});
    QTemporaryDir aside;
    if (happening == "backup") {
        systemrun::startServer(server, folder.path());
        QTRY_VERIFY_WITH_TIMEOUT(timesPrinted(trace, 1) == 1, 20000);
        QVERIFY(stopProcess(server));
        for (const QString &name : historyFiles)
            if (QFile::exists(dir.filePath(name)))
                QVERIFY(QFile::copy(dir.filePath(name), aside.filePath(name)));
    }
    QTemporaryDir runtime;
    if (happening == "readonly") {
        // Neither the folder nor the user's state folder takes a write: the day state goes
        // to the user's runtime folder.
        if (!mountReadOnly(folder.path(), folder.path()) ||
            !mountReadOnly(stateHome.path(), stateHome.path()))
            QSKIP("cannot bind-mount the folders (needs root)");
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    }
    const QDate day(2026, 3, 5);
    const auto setClock = [](const QDateTime &at) {
        qputenv("VORENTA_CLOCK_START", at.toString(Qt::ISODate).toLatin1());
    };
    if (happening == "clock")
        setClock(QDateTime(day, QTime(0, 1)));
    if (clockAhead) {
        setClock(QDateTime(day, QTime(10, 0)));
        printThenKill(folder.path(), 1);
        // The machine stays up: only the wall clock moves on a day.
        setClock(QDateTime(day.addDays(1), QTime(10, 1)));
    }
    if (happening == "damaged") {
        // An orderly stop puts every event into the file itself.
        systemrun::startServer(server, folder.path());
        QTRY_VERIFY_WITH_TIMEOUT(timesPrinted(trace, 1) == 1, 20000);
        QVERIFY(stopProcess(server));
    } else {
        printThenKill(folder.path(), before + 1);
    }
    if (QTest::currentTestFailed())
        return;

    if (happening == "deleted") {
        for (const QString &name : historyFiles)
            QFile::remove(dir.filePath(name));
    } else if (happening == "newer") {
        QVERIFY(setHistoryFormat(dir.filePath("history.sqlite"), 7));
    } else if (happening == "damaged") {
        // The page holding the events is overwritten.
        QFile file(dir.filePath("history.sqlite"));
        QVERIFY(file.open(QIODevice::ReadWrite));
        const qint64 offset = file.readAll().lastIndexOf("issued");
        QVERIFY(offset > 4096);
        file.seek(offset / 4096 * 4096);
        file.write(QByteArray(4096, '\x5a'));
    } else if (happening == "clock") {
        // Three minutes back, to the day before.
        setClock(QDateTime(day.addDays(-1), QTime(23, 58)));
    } else if (happening == "ahead") {
        setClock(QDateTime(day, QTime(10, 3)));
    } else if (happening == "morning") {
        // The clock put right, and a night gone by with the machine up: the new day starts
        // at 1 with its queues empty.
        setClock(QDateTime(day.addDays(1), QTime(8, 0)));
        qputenv("VORENTA_BOOT_CLOCK_AHEAD", QByteArray::number(22 * 3600));
        systemrun::startServer(server, folder.path());
        QVERIFY2(connectClerk(), "the server's listener did not open");
        QTRY_VERIFY_WITH_TIMEOUT(timesPrinted(trace, 1) == 2, 20000);
        QCOMPARE(timesPrinted(trace, 2), 1);
        QCOMPARE(timesPrinted(trace, 3), 0);
        const officeday::Status queue = status(clerk, 0);
        QCOMPARE(queue.next, QByteArray("1"));
        QCOMPARE(queue.waiting, 1);
        clerk.abort();
        return;
    } else if (happening == "backup") {
        for (const QString &name : historyFiles) {
            QFile::remove(dir.filePath(name));
            if (QFile::exists(aside.filePath(name)))
                QVERIFY(QFile::copy(aside.filePath(name), dir.filePath(name)));
        }
    } else if (happening == "foreign") {
        // Another office's folder, the same day, four tickets further.
        {
            ServerSettings settings(aside.path());
            ScriptedPrompts prompts;
            CommLog log(settings, prompts);
            TicketHistory other(aside.path(), log);
            other.beginRun();
            for (quint16 ticket = 1; ticket <= 4; ++ticket)
                other.recordIssued(ticket, 3, ticket - 1, true);
            other.endRun();
        }
        const QString state = dir.filePath("history-day.txt");
        QVERIFY(QFile::remove(state));
        QVERIFY(QFile::copy(aside.filePath("history-day.txt"), state));
    }

    // With --start nothing waits for a click: the pending press is printed at once.
    printAndCheckQueue(folder.path(), before + 2, before + 2);
    QVERIFY2(!serverOutput.contains("still in use"), qPrintable(serverOutput));
    if (happening == "damaged")
        QVERIFY2(serverOutput.contains(" sérült volt ("), qPrintable(serverOutput));
    if (happening == "clock")
        QVERIFY2(
            serverOutput.contains(QRegularExpression("az óra 1[6-9]\\d másodpercet visszaugrott")),
            qPrintable(serverOutput));
    if (happening == "foreign")
        QVERIFY2(serverOutput.contains("egy másik mappáé"), qPrintable(serverOutput));
    if (happening == "ahead")
        QVERIFY2(serverOutput.contains("perccel előbbre jár annál"), qPrintable(serverOutput));
    if (happening == "readonly")
        QVERIFY2(serverOutput.contains(
                     "amelyet egy újraindítás megtalál, de a gép újraindítása elveszít"),
                 qPrintable(serverOutput));
    if (happening == "deleted" || happening == "damaged" || happening == "backup") {
        // What the file lost is back in it: the start wrote in what only the day state
        // knew, so a start without the day state would find the same day.
        QVERIFY(stopProcess(server));
        QStringList issued;
        for (int ticket = 1; ticket <= before + 2; ++ticket)
            issued << QString::number(ticket);
        QCOMPARE(officeday::historyTickets(folder.path(), "issued"), issued);
    }
}

void NumberForward::historyDeletedWhileRunningIsStartedAgain() {
    const QDir dir(folder.path());
    startUnits(quietUnits + QStringList{"--press", "1,1"});
    systemrun::startServer(server, folder.path());
    QTRY_VERIFY_WITH_TIMEOUT(timesPrinted(trace, 1) == 1, 20000);
    // A clean-up removes the history in the printer's pause.
    for (const QString &name : historyFiles)
        QFile::remove(dir.filePath(name));
    QTRY_VERIFY_WITH_TIMEOUT(serverOutput.contains("futás közben törlődött vagy kicserélődött"),
                             5000);
    QVERIFY2(serverOutput.contains("az ott kezdett új fájl a nap 1 eseményét tartalmazza"),
             qPrintable(serverOutput));
    server.kill();
    QVERIFY(server.waitForFinished(5000));
    QCOMPARE(serverOutput.count("törlődött vagy kicserélődött"), 1);

    printAndCheckQueue(folder.path(), 2, 2);
    QVERIFY(stopProcess(server));
    QCOMPARE(officeday::historyTickets(folder.path(), "issued"), (QStringList{"1", "2"}));
}

void NumberForward::readOnlyRunWithStaleLockThenWritable_data() {
    QTest::addColumn<bool>("anotherPath");
    QTest::addColumn<bool>("noBirthTime");
    QTest::newRow("writable again at the same path") << false << false;
    QTest::newRow("read-only at one path, writable again at another") << true << false;
    QTest::newRow("read-only at one path, writable again at another, no birth time")
        << true << true;
}

void NumberForward::readOnlyRunWithStaleLockThenWritable() {
    QFETCH(bool, anotherPath);
    QFETCH(bool, noBirthTime);
    const QString path = folder.path();
    QTemporaryDir image;
    if (noBirthTime) {
        // The folder on a file system of 128-byte inodes, which keeps no birth time.
        const QString file = image.filePath("folder.img");
        QFile made(file);
        if (!made.open(QIODevice::WriteOnly) || !made.resize(16 << 20) ||
            !officeday::run("mkfs.ext2", {"-q", "-F", "-I", "128", file}) ||
            !officeday::run("mount", {"-o", "loop", file, path}))
            QSKIP("cannot make and mount a file system without birth times (needs root, "
                  "mkfs.ext2 and a loop device)");
        mounts.prepend(path);
        QVERIFY(!folderBirthIdentity(path));
        systemrun::prepareServerFolder(path, port);
    }
    startUnits(quietUnits + QStringList{"--press", "1,1,1"});
    printThenKill(path, 1);
    if (QTest::currentTestFailed())
        return;
    // The killed server's lock stays in the folder, which comes back read-only: over its
    // own path, or at another path only (the same folder mounted elsewhere) while its own
    // path is writable again.
    QVERIFY(QFile::exists(QDir(path).filePath("vorenta.lock")));
    QTemporaryDir elsewhere;
    const auto unmountElsewhere = qScopeGuard([&] {
        if (mounts.removeAll(elsewhere.path()) > 0)
            officeday::run("umount", {elsewhere.path()});
    });
    const QString readOnlyPath = anotherPath ? elsewhere.path() : path;
    if (!mountReadOnly(path, readOnlyPath))
        QSKIP("cannot bind-mount the folder (needs root)");
    QVERIFY(!QFile(QDir(readOnlyPath).filePath("probe")).open(QIODevice::WriteOnly));
    // Ticket 2 is printed and a clerk takes ticket 1: only the day state in the user's
    // state folder knows either.
    systemrun::startServer(server, readOnlyPath);
    QVERIFY2(connectClerk(), "the server's listener did not open");
    QTRY_VERIFY_WITH_TIMEOUT(timesPrinted(trace, 2) == 1, 20000);
    clerk.write("NN0");
    QTRY_VERIFY_WITH_TIMEOUT(
        [this] {
            QDirIterator states(stateHome.path(), {"*history-day.txt"}, QDir::Files,
                                QDirIterator::Subdirectories);
            while (states.hasNext()) {
                QFile state(states.next());
                if (state.open(QIODevice::ReadOnly) && state.readAll().contains("taken"))
                    return true;
            }
            return false;
        }(),
        5000);
    clerk.abort();
    server.kill();
    QVERIFY(server.waitForFinished(5000));
    if (!anotherPath) {
        QVERIFY(officeday::run("umount", {path}));
        mounts.clear();
    }
    printAndCheckQueue(path, 3, 2, "2");
    if (QTest::currentTestFailed())
        return;
    // The writable start wrote what only the day state knew into the file.
    QVERIFY(stopProcess(server));
    QCOMPARE(officeday::historyTickets(path, "issued"), (QStringList{"1", "2", "3"}));
    QCOMPARE(officeday::historyTickets(path, "taken"), QStringList{"1"});
}

void NumberForward::announcedCallIsNotRepeatedAfterAKill_data() {
    QTest::addColumn<QString>("kept");
    QTest::newRow("restored from the history file") << "history.sqlite";
    QTest::newRow("restored from the day state") << "history-day.txt";
}

void NumberForward::announcedCallIsNotRepeatedAfterAKill() {
    QFETCH(QString, kept);
    // Every call is announced twice.
    QFile settings(folder.filePath("configdata.dat"));
    QVERIFY(settings.open(QIODevice::ReadWrite));
    QByteArray record = settings.readAll();
    QCOMPARE(record.size(), 10);
    record[9] = 2;
    QVERIFY(settings.seek(0) && settings.write(record) == record.size());
    settings.close();
    startUnits(quietUnits + QStringList{"--press", "1"});
    systemrun::startServer(server, folder.path());
    QVERIFY2(connectClerk(), "the server's listener did not open");
    QTRY_VERIFY_WITH_TIMEOUT(timesPrinted(trace, 1) == 1, 20000);
    clerk.write("NN0");
    QTRY_VERIFY_WITH_TIMEOUT(trace.contains(QRegularExpression("display call +1 -> counter 1")),
                             10000);
    // Its repeat is 20 s away: the kill comes once the announcement is in both stores.
    QTRY_VERIFY_WITH_TIMEOUT(
        officeday::historyTickets(folder.path(), "announced") == QStringList{"1"}, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(
        [this] {
            QFile state(folder.filePath("history-day.txt"));
            return state.open(QIODevice::ReadOnly) && state.readAll().contains("announced");
        }(),
        5000);
    clerk.abort();
    server.kill();
    QVERIFY(server.waitForFinished(5000));
    // Only one store is left for the start to take the day from.
    const QStringList lost =
        kept == "history.sqlite" ? QStringList{"history-day.txt"} : historyFiles;
    for (const QString &name : lost)
        QFile::remove(folder.filePath(name));
    systemrun::startServer(server, folder.path());
    QVERIFY2(connectClerk(), "the server's listener did not open");
    QVERIFY(stopProcess(server));
    serverOutput += QString::fromUtf8(server.readAll());
    // Ticket 1 was called and announced: nothing waits and its repeat is not made long
    // after newer calls, whichever store gave the day back.
    QVERIFY2(serverOutput.contains("váratlan leállás után: 0 vár, 0 hívás függőben, a következő "
                                   "sorszám 2"),
             qPrintable(serverOutput));
}

void NumberForward::newDayAtNoonLeavesTheMorningsPhoneBehind() {
    // The morning's ticket 1, a phone on it; the operator starts a new day, and the next
    // customer gets ticket 1 again: another ticket, which that phone must not follow,
    // neither while it waits nor once it is called.
    PhonePageReader phone;
    QVERIFY(phone.serveFrom(folder.path()));
    startUnits(quietUnits + QStringList{"--press", "1,1"});
    systemrun::startServer(server, folder.path());
    QTRY_VERIFY_WITH_TIMEOUT(timesPrinted(trace, 1) == 1, 20000);
    const QString morning = phone.ticket(1)["id"].toString();
    QVERIFY(!morning.isEmpty());
    server.kill();
    QVERIFY(server.waitForFinished(5000));
    systemrun::startServer(server, folder.path(), {}, {"--new-day"});
    QTRY_VERIFY_WITH_TIMEOUT(timesPrinted(trace, 1) == 2, 20000);
    const QString noon = phone.ticket(1)["id"].toString();
    QVERIFY2(!noon.isEmpty() && noon != morning, qPrintable(noon));
    QCOMPARE(phone.state(1, morning), "expired");
    QCOMPARE(phone.state(1, noon), "waiting");
    QVERIFY2(connectClerk(), "the server's listener did not open");
    clerk.write("NN0");
    QTRY_COMPARE_WITH_TIMEOUT(phone.state(1, noon), "called", 10000);
    QCOMPARE(phone.state(1, morning), "expired");
    // A later start the same day replays the day to the same identities.
    clerk.abort();
    QVERIFY(stopProcess(server));
    systemrun::startServer(server, folder.path());
    QTRY_COMPARE_WITH_TIMEOUT(phone.state(1, noon), "called", 20000);
    QCOMPARE(phone.state(1, morning), "expired");
}

void NumberForward::phoneKeepsItsTicketAcrossMidnightAndARestart() {
#ifdef SANITIZED_BUILD
    QSKIP("skipped: crossing midnight takes two of the printer's pauses and checks the day's "
          "rules, not memory safety; it runs in the normal build");
#endif
    // The clock starts six seconds before midnight: ticket 1 is printed on the day before,
    // ticket 3, after two of the printer's 10 s pauses, on the new day; ticket 2 on either,
    // as the start-up took.
    PhonePageReader phone;
    QVERIFY(phone.serveFrom(folder.path()));
    startUnits(quietUnits + QStringList{"--press", "1,1,1"});
    const QDate day(2026, 3, 5);
    qputenv("VORENTA_CLOCK_START",
            QDateTime(day.addDays(-1), QTime(23, 59, 54)).toString(Qt::ISODate).toLatin1());
    systemrun::startServer(server, folder.path());
    QTRY_VERIFY_WITH_TIMEOUT(officeday::printedDates(trace).size() == 3, 40000);
    const QStringList dates = officeday::printedDates(trace);
    QCOMPARE(dates.first(), day.addDays(-1).toString(Qt::ISODate));
    QCOMPARE(dates.last(), day.toString(Qt::ISODate));
    // The live server knows each of the new day's tickets by the day and its place among
    // the day's tickets, counted from 1: the phone follows it by that.
    QHash<int, QString> identities;
    for (int ticket = 1; ticket <= 3; ++ticket)
        if (dates[ticket - 1] == day.toString(Qt::ISODate))
            identities.insert(ticket, day.toString("yyyyMMdd") + '-' +
                                          QString::number(identities.size() + 1));
    for (auto it = identities.cbegin(); it != identities.cend(); ++it)
        QCOMPARE(phone.ticket(it.key())["id"].toString(), it.value());

    server.kill();
    QVERIFY(server.waitForFinished(5000));
    qputenv("VORENTA_CLOCK_START", QDateTime(day, QTime(0, 1)).toString(Qt::ISODate).toLatin1());
    systemrun::startServer(server, folder.path());
    QVERIFY2(connectClerk(), "the server's listener did not open");
    QTRY_VERIFY_WITH_TIMEOUT(!phone.ticket(1).isEmpty(), 10000);
    // The restart keeps the new day's tickets, by the same identities, in their order.
    int ahead = 0;
    for (int ticket = 1; ticket <= 3; ++ticket) {
        if (!identities.contains(ticket))
            continue;
        const QJsonObject followed = phone.ticket(ticket, identities[ticket]);
        QCOMPARE(followed["state"].toString(), "waiting");
        QCOMPARE(followed["id"].toString(), identities[ticket]);
        QCOMPARE(followed["ahead"].toInt(-1), ahead++);
    }
    QCOMPARE(status(clerk, 0).waiting, int(identities.size()));
    clerk.abort();
}

void NumberForward::twoReadOnlyMountsRefuseTheSecondServer() {
    startUnits(quietUnits);
    QTemporaryDir first;
    QTemporaryDir second;
    if (!mountReadOnly(folder.path(), first.path()))
        QSKIP("cannot bind-mount the folder (needs root)");
    QVERIFY(mountReadOnly(folder.path(), second.path()));
    systemrun::startServer(server, first.path());
    QVERIFY2(connectClerk(), "the server's listener did not open");
    QProcess another;
    QString said;
    connect(&another, &QProcess::readyReadStandardOutput, this,
            [&]() { said += QString::fromUtf8(another.readAllStandardOutput()); });
    systemrun::startServer(another, second.path());
    // Started with --start, it waits for no click: it ends at once, refused.
    QVERIFY(another.waitForFinished(10000));
    QCOMPARE(another.exitCode(), 3);
    said += QString::fromUtf8(another.readAllStandardOutput());
    QVERIFY2(said.contains("A szerver már fut ebben a mappában") &&
                 said.contains(QString::number(server.processId())),
             qPrintable(said));
    clerk.abort();
    QVERIFY(stopProcess(server));
}

QTEST_MAIN(NumberForward)
#include "tst_numberforward.moc"
