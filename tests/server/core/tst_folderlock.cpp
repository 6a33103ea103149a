// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/core/folderlock.h"
#include "server/core/lockholder.h"
#include "support/scriptedprompts.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

// One server per working folder: a lock held by a running server refuses the next one,
// with its process id in the box (and without a box when nobody is there to click); a
// lock left by a server that is gone, from an earlier boot, of another program or naming
// nobody is taken over.
class TestFolderLock : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aRunningHolderRefusesTheNextServer();
    void anUnattendedSecondServerGetsNoBox();
    void aLockLeftByAGoneServerIsTakenOver();
    void judgesTheHolder_data();
    void judgesTheHolder();
    void leftOrUnreadableLocksAreTakenOver_data();
    void leftOrUnreadableLocksAreTakenOver();
};

namespace {
const QByteArray thisBoot = "boot-now";

// A machine named "office-pc" in boot "boot-now" where process 100 runs Vorenta and
// process 200 runs bash; no other process exists.
LockHost officePc() {
    // The lookup has three answers: a name, an empty name when the process exists but its program
    // is unknown, and no value when there is no such process.
    return {QStringLiteral("office-pc"), thisBoot, [](qint64 pid) -> std::optional<QString> {
                if (pid == 100)
                    return QStringLiteral("Vorenta");
                if (pid == 200)
                    return QStringLiteral("bash");
                // Process 300 exists, but the system does not tell which program it runs.
                if (pid == 300)
                    return QString();
                return std::nullopt;
            }};
}

void writeLock(const QString &path, const QByteArray &contents) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

// One item per line: process id, program, machine name, machine id and boot id. Machine name and
// id are the real ones of this computer, so a row that uses this differs from a valid lock only in
// what it passes in.
QByteArray lockOf(qint64 pid, const QString &program, const QByteArray &boot) {
    return QByteArray::number(pid) + '\n' + program.toUtf8() + '\n' +
           QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId() + '\n' + boot +
           '\n';
}
} // namespace

void TestFolderLock::aRunningHolderRefusesTheNextServer() {
    QTemporaryDir folder;
    ScriptedPrompts prompts;
    // Stays in scope to the end of the test, so its lock is still held when the second one tries.
    FolderLock first(folder.path());
    QVERIFY(first.take(prompts));
    QVERIFY(prompts.errors.isEmpty());

    FolderLock second(folder.path());
    QVERIFY(!second.take(prompts));
    QCOMPARE(prompts.errors.size(), 1);
    // Both locks are taken in this one process, so the id named in the box is the test's own.
    QVERIFY2(prompts.errors.first().contains(
                 QString("(folyamat: %1)").arg(QCoreApplication::applicationPid())),
             qPrintable(prompts.errors.first()));
}

void TestFolderLock::anUnattendedSecondServerGetsNoBox() {
    QTemporaryDir folder;
    ScriptedPrompts prompts;
    FolderLock first(folder.path());
    // The second argument says that nobody is at the screen: a refusal is then told by the return
    // value alone.
    QVERIFY(first.take(prompts, true));
    FolderLock second(folder.path());
    QVERIFY(!second.take(prompts, true));
    QVERIFY(prompts.errors.isEmpty());
}

// Most rows change one thing in the lock of the running server, process 100, so each shows which
// line decides the verdict.
void TestFolderLock::judgesTheHolder_data() {
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<LockHolder>("holder");
    QTest::newRow("a running server")
        << QByteArray("100\nVorenta\noffice-pc\nm\nboot-now\n") << LockHolder::Running;
    // Process 100 does run Vorenta, but ids are handed out anew after a reboot, so the match
    // proves nothing.
    QTest::newRow("written before a reboot")
        << QByteArray("100\nVorenta\noffice-pc\nm\nboot-before\n") << LockHolder::Gone;
    QTest::newRow("its id now runs another program")
        << QByteArray("200\nVorenta\noffice-pc\nm\nboot-now\n") << LockHolder::Gone;
    QTest::newRow("its process has ended")
        << QByteArray("400\nVorenta\noffice-pc\nm\nboot-now\n") << LockHolder::Gone;
    // An unknown program counts as running: taking over the folder of a live server would be worse
    // than refusing to start.
    QTest::newRow("a program the system does not tell")
        << QByteArray("300\nVorenta\noffice-pc\nm\nboot-now\n") << LockHolder::Running;
    // Three lines are enough for a verdict; without a boot line, the process id and program
    // decide.
    QTest::newRow("without machine and boot lines")
        << QByteArray("100\nVorenta\noffice-pc\n") << LockHolder::Running;
    // Process 400 does not exist here, yet the lock is not judged Gone: this machine's process
    // list says nothing about another's.
    QTest::newRow("another machine sharing the folder")
        << QByteArray("400\nVorenta\nfront-desk\nm\nboot-x\n") << LockHolder::OtherMachine;
    QTest::newRow("empty") << QByteArray() << LockHolder::Unreadable;
    QTest::newRow("garbage") << QByteArray("\x01\x02zz\n\n") << LockHolder::Unreadable;
    QTest::newRow("cut after the id") << QByteArray("100\n") << LockHolder::Unreadable;
}

void TestFolderLock::judgesTheHolder() {
    QFETCH(QByteArray, contents);
    QFETCH(LockHolder, holder);
    // Judged against the made-up machine, so the result does not depend on what runs on the real
    // one.
    QCOMPARE(judgeLockHolder(contents, officePc()), holder);
}

void TestFolderLock::leftOrUnreadableLocksAreTakenOver_data() {
    QTest::addColumn<QByteArray>("contents");
    // The test's own id is surely alive, so in the rows that use it a takeover cannot be put down
    // to an ended process.
    const qint64 self = QCoreApplication::applicationPid();
    QTest::newRow("empty, as a power cut leaves it") << QByteArray();
    QTest::newRow("garbage") << QByteArray("\xFF\xFEnot a lock");
    // Id, machine and boot all match; only the program name differs.
    QTest::newRow("a live process of another program")
        << lockOf(self, QStringLiteral("another-program"), QSysInfo::bootUniqueId());
    // Here the program matches as well, so the boot id alone makes the lock stale.
    QTest::newRow("this process, before a reboot") << lockOf(
        self, QFileInfo(QCoreApplication::applicationFilePath()).fileName(), "an-earlier-boot");
}

void TestFolderLock::leftOrUnreadableLocksAreTakenOver() {
    QFETCH(QByteArray, contents);
    QTemporaryDir folder;
    writeLock(folder.filePath(FolderLock::fileName), contents);
    ScriptedPrompts prompts;
    FolderLock lock(folder.path());
    QVERIFY(lock.take(prompts, true));
    QVERIFY(prompts.errors.isEmpty());
    // The lock is this server's now: the next one is refused.
    FolderLock next(folder.path());
    // Refusal shows that the takeover wrote a valid lock in place of the old contents and did not
    // merely ignore them.
    QVERIFY(!next.take(prompts, true));
}

void TestFolderLock::aLockLeftByAGoneServerIsTakenOver() {
    // The lock file of a process that has ended, as a killed server leaves it.
    QProcess gone;
    // A command that ends at once, which yields an id that was real a moment ago.
    gone.start("true");
    QVERIFY(gone.waitForStarted(5000));
    // Must be read before waiting for the end, as QProcess returns 0 once the process is no longer
    // running.
    const qint64 pid = gone.processId();
    QVERIFY(gone.waitForFinished(5000));
    QTemporaryDir folder;
    QFile left(folder.filePath(FolderLock::fileName));
    QVERIFY(left.open(QIODevice::WriteOnly));
    // Only the first three lines are written, so no boot id can settle the matter and the ended
    // process has to be noticed.
    left.write(QByteArray::number(pid) + '\n' + QCoreApplication::applicationName().toUtf8() +
               '\n' + QSysInfo::machineHostName().toUtf8() + '\n');
    // Closing writes out the buffered bytes; otherwise take() could find an empty file and pass
    // for the wrong reason.
    left.close();

    ScriptedPrompts prompts;
    FolderLock lock(folder.path());
    // Taken as if an operator were present, so the empty error list shows that a takeover needs no
    // box.
    QVERIFY(lock.take(prompts));
    QVERIFY(prompts.errors.isEmpty());
}

QTEST_GUILESS_MAIN(TestFolderLock)
#include "tst_folderlock.moc"
