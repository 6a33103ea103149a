#pragma once

#include <QAbstractSocket>
#include <QString>

// What the operator sees of a socket error: the Windows Sockets error code of the
// failure and the system call that failed. This is the one place where socket errors
// are turned into codes, for the listener's error box and the log alike.
struct SocketFailure {
    int code;
    QString api;
};
SocketFailure socketFailure(QAbstractSocket::SocketError error);

// "Windows socket error: <system text> (<code>), on API '<call>'." for the error box.
QString socketErrorMessage(QAbstractSocket::SocketError error, const QString &systemText);
