// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/bus/devicenames.h"

#include "common/textfile.h"
#include "server/core/serversettings.h"

#include <QFile>

// Turns a port entry's index into its COM name and that name into the device to open, which
// outside Windows is looked up in comports.txt on every call, so an edited file counts from the
// next lookup.
DeviceNames::DeviceNames(const ServerSettings &settings) : settings(settings) {}

QString DeviceNames::portName(int index) {
    if (index < 0 || index >= portCount)
        return QString();
    return QStringLiteral("COM%1").arg(index + 1);
}

QString DeviceNames::device(const QString &portName) const {
#ifdef Q_OS_WIN
    return portName;
#else
    QFile map(settings.filePath(QStringLiteral("comports.txt")));
    if (map.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : splitLines(map.readAll())) {
            const qsizetype equals = line.indexOf('=');
            // Lines without "=" or with nothing before it are skipped; the first matching line
            // wins.
            if (equals > 0 && QString::fromUtf8(line.left(equals))
                                      .trimmed()
                                      .compare(portName, Qt::CaseInsensitive) == 0)
                return QString::fromUtf8(line.mid(equals + 1)).trimmed();
        }
    }
    // Without a mapping, COM3 becomes /dev/ttyS2.
    for (int index = 0; index < portCount; ++index) {
        if (portName.compare(DeviceNames::portName(index), Qt::CaseInsensitive) == 0)
            return QStringLiteral("/dev/ttyS%1").arg(index);
    }
    return portName;
#endif
}
