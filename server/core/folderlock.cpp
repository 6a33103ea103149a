// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/core/folderlock.h"

#include "common/consoletext.h"
#include "common/prompts.h"
#include "server/core/folderidentity.h"

#include <csignal>
#include <QDir>
#include <QSysInfo>

namespace {
QString tempLockPath(const QString &folder) {
    return QDir::temp().filePath(QStringLiteral("vorenta-%1.lock").arg(folderIdentity(folder)));
}

// A lock whose holder ran on this machine and is gone: QLockFile would take it over, but
// can't remove it where the folder can't be written.
bool heldByDeadProcess(const QLockFile &lock) {
    qint64 pid = 0;
    QString host;
    QString application;
    return lock.getLockInfo(&pid, &host, &application) && pid > 0 &&
           host == QSysInfo::machineHostName() && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}
} // namespace

FolderLock::FolderLock(const QString &workdir)
    : folder(workdir), inFolder(QDir(workdir).filePath(QString::fromLatin1(fileName))),
      inTemp(tempLockPath(workdir)) {
    // A running server may hold the lock for months: only a dead holder makes it stale,
    // never its age.
    inFolder.setStaleLockTime(0);
    inTemp.setStaleLockTime(0);
}

bool FolderLock::take(Prompts &prompts) {
    // The lock named after the folder's identity is always taken: it is the same for every
    // path and every mount that reaches the folder, read-only or not.
    // The lock in the folder also holds against a server on another machine sharing it.
    QLockFile *refused = nullptr;
    const bool tempTaken = inTemp.tryLock();
    if (!tempTaken && inTemp.error() == QLockFile::LockFailedError)
        refused = &inTemp;
    else if (!inFolder.tryLock() &&
             ((inFolder.error() == QLockFile::LockFailedError && !heldByDeadProcess(inFolder)) ||
              !tempTaken))
        refused = &inFolder;
    if (!refused)
        return true;
    QString text;
    qint64 pid = 0;
    QString host;
    QString application;
    if (refused->error() == QLockFile::LockFailedError &&
        refused->getLockInfo(&pid, &host, &application))
        text = QStringLiteral("A szerver már fut ebben a mappában: %1 (folyamat: %2). "
                              "Egy mappában egyszerre csak egy szerver futhat.")
                   .arg(QDir::toNativeSeparators(folder))
                   .arg(pid);
    else
        text = QStringLiteral("A mappa zárolása nem sikerült (%1), a szerver nem indul el.")
                   .arg(QDir::toNativeSeparators(refused->fileName()));
    ConsoleStream(stderr) << text << '\n';
    prompts.error(text);
    return false;
}
