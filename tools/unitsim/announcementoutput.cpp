// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/unitsim/announcementoutput.h"

#include "common/monowavfile.h"
#include "common/textfile.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

AnnouncementOutput::AnnouncementOutput(QObject *parent) : QObject(parent) {
    for (const char *candidate : {"aplay", "paplay", "pw-play", "afplay"}) {
        playerPath = QStandardPaths::findExecutable(QString::fromLatin1(candidate));
        if (!playerPath.isEmpty())
            break;
    }
}

QString AnnouncementOutput::announce(UnitKind kind, const QByteArray &samples) {
    if (outputFolder.isEmpty() || !QDir().mkpath(outputFolder))
        return {};
    const QString path = QDir(outputFolder).filePath(unitKindName(kind) + ".wav");
    if (!writeWholeFile(path, monoWavFile(samples)))
        return {};
    if (playing && !playerPath.isEmpty()) {
        // The player runs on its own; the file it reads is replaced, never rewritten in
        // place, so the next announcement cannot disturb it.
        QProcess process;
        process.setProgram(playerPath);
        process.setArguments({path});
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.startDetached();
    }
    return path;
}
