// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/core/configrecord.h"

#include <QString>

// The operator's settings for the whole run and the working folder they live in.
// Read at start-up; written to configdata.dat soon after the operator changes one (so a
// crash loses no setting) and again at shutdown. The four bars keep
// their settings as positions; the values the operator sees and the units get are
// derived from them here, so the window and the messages agree.
class ServerSettings {
public:
    explicit ServerSettings(const QString &workdir);

    const QString &workdir() const { return dir; }
    QString filePath(const QString &fileName) const;

    // The clerks' port of a folder without a usable configdata.dat, as in the example.
    static constexpr quint16 defaultTcpport = 10000;

    // Reads configdata.dat and brings every bar setting into its bar's range. A missing
    // file gives the defaults with TCP port 10000. Port 0 (which would make the system
    // choose a port no terminal knows) also becomes 10000. Returns a line for the log
    // when the file exists but can't be read or gave port 0; empty otherwise.
    QString load();
    // Writes configdata.dat whole (write a temporary, then rename); a failure is silent.
    // A read-only file stays as it is.
    void save();
    // Saves when a setting differs from what was last read or saved; the status timer
    // calls it, so a bar dragged across its range costs one write per tick, not one per
    // step.
    void storeIfChanged();

    const ConfigRecord &record() const { return rec; }

    qint32 comportindex() const { return rec.comportindex; }
    void setComportindex(qint32 index) { rec.comportindex = index; }
    quint16 tcpport() const { return rec.tcpport; }
    void setTcpport(quint16 port) { rec.tcpport = port; }

    struct BarRange {
        int minimum;
        int maximum;
    };
    static constexpr BarRange volumeBar{0, 255};
    static constexpr BarRange cutTimeBar{80, 140};
    static constexpr BarRange repeatBar{1, 5};

    int dpyVolumePosition() const { return rec.dpyvolume; }
    int prnVolumePosition() const { return rec.prnvolume; }
    int cutTimePosition() const { return rec.cuttime; }
    int repeatPosition() const { return 6 - rec.repeatnum; }
    void setDpyVolumePosition(int position);
    void setPrnVolumePosition(int position);
    void setCutTimePosition(int position);
    void setRepeatPosition(int position);

    // What the value labels show and the messages carry.
    int dpyVolume() const { return 255 - rec.dpyvolume; }
    int prnVolume() const { return 255 - rec.prnvolume; }
    int cutTime() const { return 220 - rec.cuttime; }
    int repeatnum() const { return rec.repeatnum; }

private:
    QString dir;
    ConfigRecord rec;
    ConfigRecord stored;
};
