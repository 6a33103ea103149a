// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/core/serversettings.h"

#include "common/textfile.h"

#include <algorithm>
#include <QDir>
#include <QFile>

namespace {
const QString configFileName = QStringLiteral("configdata.dat");

int clampTo(ServerSettings::BarRange range, int position) {
    return std::clamp(position, range.minimum, range.maximum);
}
} // namespace

ServerSettings::ServerSettings(const QString &workdir) : dir(workdir) {}

QString ServerSettings::filePath(const QString &fileName) const {
    return QDir(dir).filePath(fileName);
}

QString ServerSettings::load() {
    QFile file(filePath(configFileName));
    rec = ConfigRecord();
    QString note;
    if (file.open(QIODevice::ReadOnly)) {
        rec = ConfigRecord::fromBytes(file.read(ConfigRecord::size));
        if (rec.tcpport == 0)
            note = QStringLiteral("%1 gives TCP port 0, which no clerk terminal could find: port "
                                  "%2 is used.")
                       .arg(file.fileName())
                       .arg(defaultTcpport);
    } else if (file.exists()) {
        note = QStringLiteral("%1 cannot be read (%2): default settings, TCP port %3.")
                   .arg(file.fileName(), file.errorString())
                   .arg(defaultTcpport);
    }
    if (rec.tcpport == 0)
        rec.tcpport = defaultTcpport;
    // Each bar takes its setting to the nearest end of its range, and the setting is
    // derived again from the bar's position.
    setDpyVolumePosition(rec.dpyvolume);
    setPrnVolumePosition(rec.prnvolume);
    setCutTimePosition(rec.cuttime);
    setRepeatPosition(6 - int(rec.repeatnum));
    stored = rec;
    return note;
}

void ServerSettings::save() {
    // A file this user may not write keeps its settings: the replacing rename would
    // otherwise succeed in a folder that is writable.
    QFile existing(filePath(configFileName));
    if (existing.exists() && !existing.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return;
    existing.close();
    if (writeWholeFile(existing.fileName(), rec.toBytes()))
        stored = rec;
}

void ServerSettings::storeIfChanged() {
    if (rec == stored)
        return;
    // One attempt per change: a read-only file is not tried again at every tick.
    save();
    stored = rec;
}

void ServerSettings::setDpyVolumePosition(int position) {
    rec.dpyvolume = quint8(clampTo(volumeBar, position));
}

void ServerSettings::setPrnVolumePosition(int position) {
    rec.prnvolume = quint8(clampTo(volumeBar, position));
}

void ServerSettings::setCutTimePosition(int position) {
    rec.cuttime = quint8(clampTo(cutTimeBar, position));
}

void ServerSettings::setRepeatPosition(int position) {
    rec.repeatnum = quint8(6 - clampTo(repeatBar, position));
}
