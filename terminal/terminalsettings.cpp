// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/terminalsettings.h"

#include "common/textfile.h"

#include <QDir>
#include <QFile>

TerminalSettings::TerminalSettings(const QString &workdir)
    : setuppassword(QDir(workdir).filePath(SetupPassword::fileName)), dir(workdir) {}

QString TerminalSettings::filePath(const QString &name) const {
    return QDir(dir).filePath(name);
}

std::optional<QString> TerminalSettings::load() {
    QFile file(filePath(fileName));
    // The box names the file on a line of its own below the failure.
    const auto failure = [&file](const QString &text) {
        return text + QLatin1Char('\n') + QDir::toNativeSeparators(file.fileName());
    };
    if (!file.open(QIODevice::ReadOnly)) {
        // The clerk's first start has no file yet: the box says so in the words the
        // support staff expect; any other failure keeps the system's own description.
        if (!file.exists())
            return failure(QStringLiteral("File not found."));
        return failure(file.errorString() + QLatin1Char('.'));
    }
    const QByteArray bytes = file.read(IpConfigRecord::size);
    if (bytes.size() < IpConfigRecord::size)
        return failure(QStringLiteral("Read beyond end of file."));
    ipconfigrec = IpConfigRecord::fromBytes(bytes);
    return std::nullopt;
}

std::optional<QString> TerminalSettings::save() const {
    QString errorText;
    if (!writeWholeFile(filePath(fileName), ipconfigrec.toBytes(), &errorText))
        return errorText + QLatin1Char('.');
    return std::nullopt;
}
