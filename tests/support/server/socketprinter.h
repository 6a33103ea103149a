// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpServer>

class QTcpSocket;

// A receipt printer on its raw TCP port, on loopback: it answers each DLE EOT status
// request with its status byte (or keeps quiet, as many printers do) and keeps whatever
// else it is sent, as a printer prints it. It can vanish (stop listening and drop its
// connections) and come back on the same port.
class SocketPrinter : public QObject {
    Q_OBJECT
public:
    explicit SocketPrinter(QObject *parent = nullptr);

    bool listen(quint16 port = 0);
    void vanish();
    quint16 port() const { return listeningPort; }

    // Printer status, offline cause, error cause, paper sensor; empty: never answers.
    QByteArray status = QByteArray("\x12\x12\x12\x12");
    // Everything sent but the status requests.
    QByteArray printed;
    int connections = 0;

    // Runs the event loop until `bytes` have been printed in all, or `ms` passed.
    bool waitForPrinted(qsizetype bytes, int ms);

private:
    void readFrom(QTcpSocket *socket);

    // Before the server, whose sockets say they are gone as it deletes them.
    QList<QTcpSocket *> open;
    QByteArray pending;
    QTcpServer server;
    quint16 listeningPort = 0;
};
