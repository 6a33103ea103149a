// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/core/folderlock.h"

#include "common/consoletext.h"
#include "common/prompts.h"
#include "server/core/folderidentity.h"
#include "server/core/lockholder.h"

#include <QDir>
#include <QThread>

namespace {
QString tempLockPath(const QString &folder) {
    return QDir::temp().filePath(QStringLiteral("vorenta-%1.lock").arg(folderIdentity(folder)));
}

// A starting server writes its lock file just after making it: a lock that names no
// holder is read once more after this long before it counts as unreadable.
constexpr unsigned long lockWriteWaitMs = 200;

LockHolder holderOf(const QLockFile &lock) {
    const LockHolder holder = lockHolder(lock.fileName());
    if (holder != LockHolder::Unreadable)
        return holder;
    QThread::msleep(lockWriteWaitMs);
    return lockHolder(lock.fileName());
}

bool heldByAServer(LockHolder holder) {
    return holder == LockHolder::Running || holder == LockHolder::OtherMachine;
}
} // namespace

FolderLock::FolderLock(const QString &workdir)
    : folder(workdir), inFolder(QDir(workdir).filePath(QString::fromLatin1(fileName))),
      inTemp(tempLockPath(workdir)) {
    // A running server may hold the lock for months: only a missing holder makes it
    // stale, never its age.
    inFolder.setStaleLockTime(0);
    inTemp.setStaleLockTime(0);
}

FolderLock::Outcome FolderLock::acquire(QLockFile &lock) {
    if (lock.tryLock())
        return Outcome::Taken;
    if (lock.error() != QLockFile::LockFailedError)
        return Outcome::NotTaken;
    if (heldByAServer(holderOf(lock)))
        return Outcome::HeldByServer;
    // Left behind (an earlier boot, a process gone, its id reused by another program)
    // or naming nobody: taken over where the folder can be written, passed by elsewhere.
    lock.removeStaleLockFile();
    return lock.tryLock() ? Outcome::Taken : Outcome::NotTaken;
}

bool FolderLock::take(Prompts &prompts, bool unattended) {
    // The lock named after the folder's identity is always taken: it is the same for every
    // path and every mount that reaches the folder, read-only or not. Every server holds
    // it, so when it is taken no server of this machine holds the folder, and a lock in
    // the folder that can't be taken over is passed by.
    // The lock in the folder also holds against a server on another machine sharing it.
    QLockFile *refused = nullptr;
    const Outcome temp = acquire(inTemp);
    if (temp == Outcome::HeldByServer)
        refused = &inTemp;
    else if (const Outcome inside = acquire(inFolder);
             inside == Outcome::HeldByServer ||
             (inside == Outcome::NotTaken && temp != Outcome::Taken))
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
    // Unattended, nobody would click the box: the line on the standard error is all.
    if (!unattended)
        prompts.error(text);
    return false;
}
