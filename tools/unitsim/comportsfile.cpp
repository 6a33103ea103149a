// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/unitsim/comportsfile.h"

#include "common/textfile.h"

#include <QDir>
#include <QFile>

namespace {
// Changes one line of the port map by reading the file, replacing the line and writing everything
// back, and undoes that when the owning object ends. point() copies the content before
// writeComPortLine alters it; the destructor writes the copy back or removes the file.
QString comPortsPath(const QString &folder) {
    return QDir(folder).filePath(QStringLiteral("comports.txt"));
}
} // namespace

bool writeComPortLine(const QString &folder, int number, const QString &device, QString *error) {
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("%1: the folder cannot be made").arg(folder);
        return false;
    }
    const QString path = comPortsPath(folder);
    const QByteArray key = "COM" + QByteArray::number(number);
    const QByteArray line = key + '=' + QFile::encodeName(device);
    QList<QByteArray> lines;
    QFile existing(path);
    if (existing.exists()) {
        if (!existing.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("%1: %2").arg(path, existing.errorString());
            return false;
        }
        lines = splitLines(existing.readAll());
    }
    bool replaced = false;
    for (QByteArray &old : lines) {
        const qsizetype equals = old.indexOf('=');
        // The whole trimmed name left of '=' is compared, so "com1 = /dev/ttyS0" matches COM1
        // while COM12 does not. The loop runs on after a match, so duplicate lines are replaced
        // too.
        if (equals > 0 && old.left(equals).trimmed().compare(key, Qt::CaseInsensitive) == 0) {
            old = line;
            replaced = true;
        }
    }
    if (!replaced)
        lines.append(line);
    if (!writeWholeFile(path, joinLines(lines))) {
        *error = QStringLiteral("%1: cannot be written").arg(path);
        return false;
    }
    return true;
}

ComPortsEntry::~ComPortsEntry() {
    if (!written)
        return;
    if (previous)
        writeWholeFile(path, *previous);
    else
        QFile::remove(path);
}

bool ComPortsEntry::point(const QString &folder, int number, const QString &device,
                          QString *error) {
    path = comPortsPath(folder);
    QFile existing(path);
    // Must come before the write. A file that exists but cannot be opened leaves this unset, but
    // writeComPortLine then fails as well, so the destructor does not delete it.
    if (existing.open(QIODevice::ReadOnly))
        previous = existing.readAll();
    written = writeComPortLine(folder, number, device, error);
    return written;
}
