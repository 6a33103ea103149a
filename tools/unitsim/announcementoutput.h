// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/unitsim/unitkind.h"

#include <QByteArray>
#include <QObject>
#include <QString>

// Where the units' announcements become sound: each one is written as a WAV file
// ("display.wav", "printer.wav", the latest of each kind) into a folder, and played
// when playing is on and the machine has a command-line player.
class AnnouncementOutput : public QObject {
    Q_OBJECT
public:
    explicit AnnouncementOutput(QObject *parent = nullptr);

    void setFolder(const QString &folder) { outputFolder = folder; }
    QString folder() const { return outputFolder; }
    void setPlaying(bool on) { playing = on; }
    // The player found on this machine, empty when there is none.
    QString player() const { return playerPath; }

    // Writes the announcement; returns the file's path, or empty when it could not be
    // written.
    QString announce(UnitKind kind, const QByteArray &samples);

private:
    QString outputFolder;
    QString playerPath;
    bool playing = false;
};
