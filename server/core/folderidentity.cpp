// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/core/folderidentity.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <sys/stat.h>

// Joins the two numbers stat() reports, following symbolic links: device 2049 and inode 255 give
// "801-ff". folderIdentity() falls back to a hash when this gives nothing.
std::optional<QString> fileIdentity(const QString &path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return QStringLiteral("%1-%2")
        .arg(qulonglong(info.st_dev), 0, 16)
        .arg(qulonglong(info.st_ino), 0, 16);
}

QString folderIdentity(const QString &folder) {
    if (const std::optional<QString> identity = fileIdentity(folder))
        return *identity;
    const QByteArray name = QDir(folder).canonicalPath().toUtf8();
    // 16 hex digits without a hyphen, so a hash never equals a device-inode identity.
    return QString::fromLatin1(
        QCryptographicHash::hash(name, QCryptographicHash::Sha256).toHex().left(16));
}
