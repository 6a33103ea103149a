// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/server.h"
#include "support/scriptedprompts.h"
#include "support/server/fakeserialport.h"

#include <QTemporaryDir>

// A server in a folder of its own, with scripted boxes and a fake serial line: the
// ground most server tests stand on.
struct ServerWithFakes {
    explicit ServerWithFakes(BusTiming timing = {}) : server(dir.path(), prompts, port, timing) {}
    QTemporaryDir dir;
    ScriptedPrompts prompts;
    FakeSerialPort port;
    Server server;
};
