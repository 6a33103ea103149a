// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractSocket>
#include <QString>

// What the operator and the clerk see of a socket error: the Windows Sockets error code
// of the failure and the system call that failed. This is the one place where socket
// errors are turned into codes, for the server's listener box and log and for the
// terminal's log alike, so both sides give one failure the same number.
struct SocketFailure {
    int code;
    QString api;
};
SocketFailure socketFailure(QAbstractSocket::SocketError error);

// "Windows socket error: <system text> (<code>), on API '<call>'." for the error box.
QString socketErrorMessage(QAbstractSocket::SocketError error, const QString &systemText);
