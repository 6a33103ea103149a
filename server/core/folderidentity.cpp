// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/core/folderidentity.h"

#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

// Builds text keys for files and folders from what the file system records about them. The base is
// the device and inode number in hex: device 0x802 and inode 0x1f give "802-1f". As an inode
// number can be given out again after a deletion, the folder variants add a birth time or an inode
// generation, and give nothing when the file system can't supply it. folderIdentity() instead
// falls back step by step, so it has an answer in each case.
std::optional<QString> fileIdentity(const QString &path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return QStringLiteral("%1-%2")
        .arg(qulonglong(info.st_dev), 0, 16)
        .arg(qulonglong(info.st_ino), 0, 16);
}

std::optional<QString> folderBirthIdentity(const QString &folder) {
    const std::optional<QString> identity = fileIdentity(folder);
    struct statx info {};
    // statx() can succeed without a birth time, so the mask has to be checked before `stx_btime`
    // is used.
    if (!identity ||
        ::statx(AT_FDCWD, QFile::encodeName(folder).constData(), 0, STATX_BTIME, &info) != 0 ||
        !(info.stx_mask & STATX_BTIME))
        return std::nullopt;
    return *identity + QStringLiteral("-%1.%2")
                           .arg(qlonglong(info.stx_btime.tv_sec), 0, 16)
                           .arg(info.stx_btime.tv_nsec, 0, 16);
}

std::optional<QString> folderGenerationIdentity(const QString &folder) {
    const std::optional<QString> identity = fileIdentity(folder);
    if (!identity)
        return std::nullopt;
    // The request needs an open descriptor, so unlike stat() this fails for a folder that the
    // process may not read.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return std::nullopt;
    // The file systems that keep one write it as an int, though the request is declared
    // for a long: the long has room for either.
    long answer = 0;
    const bool known = ::ioctl(fd, FS_IOC_GETVERSION, &answer) == 0;
    ::close(fd);
    if (!known)
        return std::nullopt;
    unsigned int generation = 0;
    // An int written through the pointer fills the first bytes of the long; copying those finds it
    // in either byte order, which a cast would not.
    std::memcpy(&generation, &answer, sizeof generation);
    return *identity + QStringLiteral("-g%1").arg(generation, 0, 16);
}

QString folderIdentity(const QString &folder) {
    if (const std::optional<QString> identity = folderBirthIdentity(folder))
        return *identity;
    if (const std::optional<QString> identity = fileIdentity(folder))
        return *identity;
    const QByteArray name = QDir(folder).canonicalPath().toUtf8();
    return QString::fromLatin1(
        QCryptographicHash::hash(name, QCryptographicHash::Sha256).toHex().left(16));
}
