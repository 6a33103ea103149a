// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/server.h"

// Has the server's clerk terminals listen on a port the system picks, leaving the
// settings as they are: tests that run beside each other would otherwise meet on the
// usual one.
inline bool listenOnFreeTerminalPort(Server &server) {
    server.terminals.closeListener();
    return server.terminals.ServerSocket1.listen(QHostAddress::AnyIPv4, 0);
}
