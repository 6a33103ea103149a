// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/server/socketprinter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpSocket>

// Plays the printer's side of a TCP link. Each accepted socket feeds readFrom(), which sorts the
// incoming bytes into status requests, answered at once, and printed data. The sockets share one
// buffer for an unfinished request, and everything runs from the event loop, which
// waitForPrinted() keeps turning.
SocketPrinter::SocketPrinter(QObject *parent) : QObject(parent) {
    connect(&server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            ++connections;
            open << socket;
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                open.removeAll(socket);
                socket->deleteLater();
            });
        }
    });
}

bool SocketPrinter::listen(quint16 port) {
    if (!server.listen(QHostAddress::LocalHost, port))
        return false;
    // Kept because serverPort() is 0 once the server is closed; after vanish(), port() can be
    // handed back to listen().
    listeningPort = server.serverPort();
    return true;
}

void SocketPrinter::vanish() {
    server.close();
    for (QTcpSocket *socket : std::as_const(open))
        socket->abort();
}

void SocketPrinter::readFrom(QTcpSocket *socket) {
    pending += socket->readAll();
    qsizetype at = 0;
    while (at < pending.size()) {
        if (pending[at] == 0x10) {
            if (pending.size() - at < 3)
                break; // the rest of the request comes later
            // Bytes 10 04 02 are answered with status[1]; a 0x10 that starts no such request is
            // printed like other data.
            if (pending[at + 1] == 0x04 && pending[at + 2] >= 1 && pending[at + 2] <= 4) {
                if (!status.isEmpty())
                    socket->write(status.mid(pending[at + 2] - 1, 1));
                at += 3;
                continue;
            }
        }
        printed += pending[at++];
    }
    pending.remove(0, at);
}

bool SocketPrinter::waitForPrinted(qsizetype bytes, int ms) {
    const QDeadlineTimer deadline(ms);
    while (printed.size() < bytes && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return printed.size() >= bytes;
}
