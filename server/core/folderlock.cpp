#include "server/core/folderlock.h"

#include "common/consoletext.h"
#include "common/prompts.h"

#include <QCryptographicHash>
#include <QDir>

namespace {
QString tempLockPath(const QString &folder) {
    const QByteArray name = QDir(folder).canonicalPath().toUtf8();
    return QDir::temp().filePath(
        QStringLiteral("vorenta-%1.lock")
            .arg(QString::fromLatin1(
                QCryptographicHash::hash(name, QCryptographicHash::Sha256).toHex().left(16))));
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
    QLockFile *lock = &inFolder;
    QString lockPath = QDir(folder).filePath(QString::fromLatin1(fileName));
    if (lock->tryLock())
        return true;
    if (lock->error() != QLockFile::LockFailedError) {
        lock = &inTemp;
        lockPath = tempLockPath(folder);
        if (lock->tryLock())
            return true;
    }
    QString text;
    qint64 pid = 0;
    QString host;
    QString application;
    if (lock->error() == QLockFile::LockFailedError && lock->getLockInfo(&pid, &host, &application))
        text = QStringLiteral("A szerver már fut ebben a mappában: %1 (folyamat: %2). "
                              "Egy mappában egyszerre csak egy szerver futhat.")
                   .arg(QDir::toNativeSeparators(folder))
                   .arg(pid);
    else
        text = QStringLiteral("A mappa zárolása nem sikerült (%1), a szerver nem indul el.")
                   .arg(QDir::toNativeSeparators(lockPath));
    ConsoleStream(stderr) << text << '\n';
    prompts.error(text);
    return false;
}
