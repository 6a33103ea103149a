// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/core/folderlock.h"
#include "support/scriptedprompts.h"

#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

// One server per working folder: a lock held by a running server refuses the next one,
// with its process id in the box; a lock left by a server that is gone is taken over.
class TestFolderLock : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aRunningHolderRefusesTheNextServer();
    void aLockLeftByAGoneServerIsTakenOver();
};

void TestFolderLock::aRunningHolderRefusesTheNextServer() {
    QTemporaryDir folder;
    ScriptedPrompts prompts;
    FolderLock first(folder.path());
    QVERIFY(first.take(prompts));
    QVERIFY(prompts.errors.isEmpty());

    FolderLock second(folder.path());
    QVERIFY(!second.take(prompts));
    QCOMPARE(prompts.errors.size(), 1);
    QVERIFY2(prompts.errors.first().contains(
                 QString("(folyamat: %1)").arg(QCoreApplication::applicationPid())),
             qPrintable(prompts.errors.first()));
}

void TestFolderLock::aLockLeftByAGoneServerIsTakenOver() {
    // The lock file of a process that has ended, as a killed server leaves it.
    QProcess gone;
    gone.start("true");
    QVERIFY(gone.waitForStarted(5000));
    const qint64 pid = gone.processId();
    QVERIFY(gone.waitForFinished(5000));
    QTemporaryDir folder;
    QFile left(folder.filePath(FolderLock::fileName));
    QVERIFY(left.open(QIODevice::WriteOnly));
    left.write(QByteArray::number(pid) + '\n' + QCoreApplication::applicationName().toUtf8() +
               '\n' + QSysInfo::machineHostName().toUtf8() + '\n');
    left.close();

    ScriptedPrompts prompts;
    FolderLock lock(folder.path());
    QVERIFY(lock.take(prompts));
    QVERIFY(prompts.errors.isEmpty());
}

QTEST_GUILESS_MAIN(TestFolderLock)
#include "tst_folderlock.moc"
