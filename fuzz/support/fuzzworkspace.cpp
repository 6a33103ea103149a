// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzz/support/fuzzworkspace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

// Gives the fuzz targets one application object, one temporary folder and the input as bytes. The
// folder is a function-local static, so its path stays the same for the whole run and
// writeFuzzFile() replaces the file of the previous input.
QString fuzzFolder() {
    // On a memory file system where there is one: the targets write a file per input.
    static QTemporaryDir folder(QFileInfo::exists(QStringLiteral("/dev/shm"))
                                    ? QStringLiteral("/dev/shm/fuzz-XXXXXX")
                                    : QDir::tempPath() + QStringLiteral("/fuzz-XXXXXX"));
    return folder.path();
}

QString writeFuzzFile(const QString &name, const QByteArray &bytes) {
    const QString path = QDir(fuzzFolder()).filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
    return path;
}

// libFuzzer calls this once before the first input; the application object is static because it
// must outlive this call.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    static QCoreApplication app(*argc, *argv);
    return 0;
}

// Copies the bytes, so the result does not depend on the fuzzer's buffer.
QByteArray fuzzInput(const uint8_t *data, size_t size) {
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}
