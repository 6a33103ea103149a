// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/server.h"
#include "support/scriptedprompts.h"
#include "support/server/busline.h"

#include <QFile>
#include <QTemporaryDir>

// A server in a folder of its own with scripted boxes, its COM1 on a bus line of the
// kind asked for: the fake port, or the real adapter on a pseudo-terminal.
struct ServerOnLine {
    explicit ServerOnLine(BusLine::Kind kind, BusTiming timing = {})
        : line(BusLine::make(kind)), server(dir.path(), prompts, line->port(), timing) {
        QFile map(server.settings.filePath(QStringLiteral("comports.txt")));
        if (map.open(QIODevice::WriteOnly))
            map.write("COM1=" + line->device().toLocal8Bit() + "\r\n");
        server.settings.setComportindex(0);
    }
    QTemporaryDir dir;
    ScriptedPrompts prompts;
    std::unique_ptr<BusLine> line;
    Server server;
};
