// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/voice/promdatafile.h"

#include <filesystem>
#include <system_error>

// Writes an image under a temporary name, the target path plus ".new", and renames it over the
// target on commit. The calls go open, write, commit; each returns false on failure and leaves its
// message in error().
PromDataFile::PromDataFile(const QString &path) : path(path), file(path + QStringLiteral(".new")) {}

PromDataFile::~PromDataFile() {
    if (!committed)
        file.remove();
}

bool PromDataFile::open() {
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return true;
    return fail(QStringLiteral("Cannot create file %1. %2").arg(path, file.errorString()));
}

bool PromDataFile::write(const char *bytes, qint64 length) {
    if (file.write(bytes, length) == length)
        return true;
    return fail(QStringLiteral("Cannot write file %1. %2").arg(path, file.errorString()));
}

bool PromDataFile::commit() {
    // Buffered bytes may fail to reach the file only now, so this is checked before the old image
    // is replaced.
    if (!file.flush())
        return fail(QStringLiteral("Cannot write file %1. %2").arg(path, file.errorString()));
    file.close();
    std::error_code failure;
    // Replaces an existing target, which QFile::rename would refuse to do.
    std::filesystem::rename(std::filesystem::path(file.fileName().toStdU16String()),
                            std::filesystem::path(path.toStdU16String()), failure);
    if (failure)
        return fail(QStringLiteral("Cannot create file %1. %2")
                        .arg(path, QString::fromStdString(failure.message())));
    committed = true;
    return true;
}

bool PromDataFile::fail(const QString &text) {
    message = text;
    return false;
}
