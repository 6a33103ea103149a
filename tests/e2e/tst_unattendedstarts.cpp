// SPDX-License-Identifier: GPL-3.0-or-later
// Unattended starts on the real programs at the seams of a working day, where nobody is
// at the window to click: a lock left in a read-only folder before a reboot or whose
// process id another program now has, a lock that names nobody, and the clerks' TCP
// port held by another program. Each polls the units and prints within seconds, with
// no box waiting.
#include "officeday.h"

#include <csignal>
#include <QDir>
#include <QScopeGuard>
#include <QSysInfo>
#include <QTcpServer>
#include <QtTest>

using officeday::status;
using officeday::timesPrinted;

class UnattendedStarts : public SystemFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void leftLockIsPassed_data();
    void leftLockIsPassed();
    void takenTcpPortIsTriedUntilItOpens();
    void silentUnitsHealWithoutAClick();

private:
    // Bind-mounts `from` read-only at `at`; false where mounting is not allowed.
    bool mountReadOnly(const QString &from, const QString &at);
    // The units press button 1 once, the server starts in `path`: true when ticket 1 is
    // printed within 20 s.
    bool printsTicketOne(const QString &path);

    QStringList mounts;
    QTemporaryDir stateHome;
    QProcess otherProgram;
};

void UnattendedStarts::init() {
    setUp();
    const QDir dir(folder.path());
    for (const QString &name :
         dir.entryList({"history*", "vorenta.lock"}, QDir::Files | QDir::Hidden))
        QVERIFY(QFile::remove(dir.filePath(name)));
    // A read-only folder's day state goes to the user's state folder: this test's own,
    // emptied for every case, which starts a day of its own in the same folder.
    QVERIFY(stateHome.isValid());
    for (const QString &name : QDir(stateHome.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        QVERIFY(QDir(stateHome.filePath(name)).removeRecursively());
    qputenv("XDG_STATE_HOME", stateHome.path().toLocal8Bit());
    connect(&server, &QProcess::readyReadStandardOutput, this,
            [this]() { serverOutput += QString::fromUtf8(server.readAllStandardOutput()); });
}

void UnattendedStarts::cleanup() {
    stopProcess(server);
    for (const QString &mount : mounts)
        officeday::run("umount", {mount});
    mounts.clear();
    otherProgram.kill();
    otherProgram.waitForFinished(5000);
    qunsetenv("XDG_STATE_HOME");
    tearDown();
}

bool UnattendedStarts::mountReadOnly(const QString &from, const QString &at) {
    // Root writes through file modes, so a folder is made read-only by a mount.
    if (!officeday::run("mount", {"--bind", from, at}))
        return false;
    mounts.prepend(at);
    return officeday::run("mount", {"-o", "remount,bind,ro", at, at});
}

bool UnattendedStarts::printsTicketOne(const QString &path) {
    startUnits({"--console", "--no-sound", "--press", "1"});
    systemrun::startServer(server, path);
    return QTest::qWaitFor([this] { return timesPrinted(trace, 1) == 1; }, 20000);
}

void UnattendedStarts::leftLockIsPassed_data() {
    QTest::addColumn<QString>("holder");      // "other": a live process of another program
    QTest::addColumn<QByteArray>("boot");     // the boot the lock names; "" for this one
    QTest::addColumn<QByteArray>("contents"); // the whole file instead, when not empty
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("read-only, before a reboot, its id now another program's")
        << "other" << QByteArray("an-earlier-boot") << QByteArray() << true;
    QTest::newRow("read-only, this boot, its id another program's")
        << "other" << QByteArray() << QByteArray() << true;
    QTest::newRow("read-only, empty as a power cut leaves it")
        << "" << QByteArray() << QByteArray("\n") << true;
    QTest::newRow("garbage") << "" << QByteArray() << QByteArray("\xFF\xFE garbage\n") << false;
}

void UnattendedStarts::leftLockIsPassed() {
    QFETCH(QString, holder);
    QFETCH(QByteArray, boot);
    QFETCH(QByteArray, contents);
    QFETCH(bool, readOnly);
    if (!holder.isEmpty()) {
        otherProgram.start("sleep", {"60"});
        QVERIFY(otherProgram.waitForStarted(5000));
        contents = QByteArray::number(otherProgram.processId()) + "\nVorenta\n" +
                   QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId() +
                   '\n' + (boot.isEmpty() ? QSysInfo::bootUniqueId() : boot) + '\n';
    }
    QFile lock(folder.filePath("vorenta.lock"));
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.write(contents);
    lock.close();
    QString path = folder.path();
    QTemporaryDir mountPoint;
    if (readOnly) {
        if (!mountReadOnly(folder.path(), mountPoint.path()))
            QSKIP("cannot bind-mount the folder read-only (needs root)");
        path = mountPoint.path();
    }
    QVERIFY2(printsTicketOne(path), "no ticket printed within 20 s");
    QVERIFY2(!serverOutput.contains("Box waiting for a click"), qPrintable(serverOutput));
    QVERIFY2(!serverOutput.contains("A szerver már fut"), qPrintable(serverOutput));
}

void UnattendedStarts::takenTcpPortIsTriedUntilItOpens() {
    auto other = std::make_unique<QTcpServer>();
    QVERIFY(other->listen(QHostAddress::AnyIPv4, port));
    QVERIFY2(printsTicketOne(folder.path()), "no ticket printed within 20 s");
    QTRY_VERIFY_WITH_TIMEOUT(serverOutput.contains("TCP portja"), 10000);
    QVERIFY2(!serverOutput.contains("Box waiting for a click"), qPrintable(serverOutput));

    // The other program lets the port go: the clerks are served within seconds.
    other.reset();
    QVERIFY2(connectClerk(), "the listener did not open after the port was freed");
    QCOMPARE(officeday::status(clerk, 0).next, QByteArray("1"));
    QTRY_VERIFY_WITH_TIMEOUT(serverOutput.contains("megnyílt"), 10000);
}

// The units fall silent (stopped as a hung unit is) for longer than the reply time-out,
// with nobody at the window: no box waits, the clerks are answered throughout, and once
// the units answer again a new press is printed and a take is called, with no click.
void UnattendedStarts::silentUnitsHealWithoutAClick() {
#ifdef SANITIZED_BUILD
    QSKIP("half a minute of real time on the real programs; the normal build shows it");
#endif
    startUnits({"--console", "--no-sound", "--customers", "6", "--buttons", "1", "--seed", "3"});
    systemrun::startServer(server, folder.path());
    QVERIFY2(connectClerk(), "the server's listener did not open");
    QTRY_VERIFY_WITH_TIMEOUT(timesPrinted(trace, 1) == 1, 30000);
    QVERIFY(::kill(pid_t(units.processId()), SIGSTOP) == 0);
    const auto resume = qScopeGuard([this] { ::kill(pid_t(units.processId()), SIGCONT); });
    QTRY_VERIFY_WITH_TIMEOUT(serverOutput.contains("nem válaszolnak a buszon"), 40000);
    // The clerks are served while the units are silent.
    QVERIFY(status(clerk, 0).waiting >= 0);
    const QString printedBefore = trace;
    QVERIFY(::kill(pid_t(units.processId()), SIGCONT) == 0);
    // The units answer again: the line is taken up by itself, and new presses are printed.
    QTRY_VERIFY_WITH_TIMEOUT(serverOutput.contains("újra válaszolnak a buszon"), 20000);
    const int printed = int(printedBefore.count(QStringLiteral("printed ticket ")));
    QTRY_VERIFY_WITH_TIMEOUT(trace.count(QStringLiteral("printed ticket ")) > printed, 40000);
    clerk.write("NN0");
    QTRY_VERIFY_WITH_TIMEOUT(trace.contains(QRegularExpression("display call +1 -> counter 1")),
                             30000);
    QVERIFY2(!serverOutput.contains("Box waiting for a click"), qPrintable(serverOutput));
}

QTEST_MAIN(UnattendedStarts)
#include "tst_unattendedstarts.moc"
