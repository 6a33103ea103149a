// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "terminal/ipconfigrecord.h"
#include "terminal/setuppassword.h"

#include <optional>
#include <QString>

// The terminal's settings for the whole run: the record of ipconfig.dat and the setup
// password, both in the working folder the program was started in.
class TerminalSettings {
public:
    static inline const QString fileName = QStringLiteral("ipconfig.dat");

    explicit TerminalSettings(const QString &workdir);

    const QString &workdir() const { return dir; }
    QString filePath(const QString &name) const;

    // Reads ipconfig.dat into `ipconfigrec`. A missing, unreadable or short file gives
    // the failure's description with a full stop and, on a line of its own, the file's
    // path; the record stays as it was.
    std::optional<QString> load();
    // Writes `ipconfigrec` whole into ipconfig.dat; the failure's description if any.
    std::optional<QString> save() const;

    IpConfigRecord ipconfigrec;
    SetupPassword setuppassword;

private:
    QString dir;
};
