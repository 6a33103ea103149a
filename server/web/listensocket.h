// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHostAddress>
#include <QString>

// A listening TCP socket for the web pages, made here so that a port that can't be
// opened is reported with the system's reason. Non-blocking, closed on exec, with
// SO_REUSEADDR so that a restarted server gets its port back at once. "Any" listens on
// IPv6 and IPv4 where the machine has IPv6.
struct ListenSocket {
    int fd = -1;
    quint16 port = 0;

    // fd -1 and the reason in `error` when it fails.
    static ListenSocket open(const QHostAddress &address, quint16 port, QString &error);
};
