// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/terminals/terminalservice.h"

#include "common/codepage.h"
#include "common/prompts.h"
#include "common/socketerrors.h"
#include "common/wholenumber.h"
#include "server/core/commlog.h"
#include "server/core/serversettings.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <utility>

TerminalService::TerminalService(ServerSettings &settings, Prompts &prompts, CommLog &commlog,
                                 Queues &queues, TextTables &texts, const CommCycle &cycle,
                                 QObject *parent)
    : QObject(parent), liveness(texts), settings(settings), prompts(prompts), commlog(commlog),
      requests(queues, texts, liveness, cycle) {
    ServerSocket1.setListenBacklogSize(pendingConnectionLimit);
    requests.callCommanded = [this](TerminalRequest::Kind kind, quint16 ticket, quint8 counter) {
        Q_EMIT callCommanded(kind, ticket, counter);
    };
    connect(&ServerSocket1, &QTcpServer::newConnection, this,
            &TerminalService::ServerSocket1ClientConnect);
    listenRetry.setInterval(listenRetryMs);
    connect(&listenRetry, &QTimer::timeout, this, &TerminalService::retryListener);
}

TerminalService::~TerminalService() {
    closeListener();
}

bool TerminalService::startserver() {
    if (listening())
        return true;
    const quint16 port = settings.tcpport();
    if (ServerSocket1.listen(QHostAddress::AnyIPv4, port)) {
        listenRetry.stop();
        if (!std::exchange(announcedFailure, {}).isEmpty())
            Q_EMIT unattendedListenFailureEnded(true);
        return true;
    }
    const QString error =
        socketErrorMessage(ServerSocket1.serverError(), ServerSocket1.errorString());
    if (!unattended) {
        prompts.error(error);
        return false;
    }
    if (error != announcedFailure) {
        announcedFailure = error;
        Q_EMIT unattendedListenFailed(port, error);
    }
    listenRetry.start();
    return true;
}

void TerminalService::setUnattended(bool on) {
    unattended = on;
    if (on)
        return;
    // The operator acts at the window now: a listener being tried again is not tried any
    // more, and its notice goes; the operator's own opening shows its box.
    listenRetry.stop();
    if (!std::exchange(announcedFailure, {}).isEmpty())
        Q_EMIT unattendedListenFailureEnded(false);
}

void TerminalService::retryListener() {
    if (!unattended || listening()) {
        listenRetry.stop();
        return;
    }
    startserver();
}

void TerminalService::closeListener() {
    listenRetry.stop();
    if (!std::exchange(announcedFailure, {}).isEmpty())
        Q_EMIT unattendedListenFailureEnded(false);
    ServerSocket1.close();
    for (QTcpSocket *socket : std::exchange(connections, {})) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

void TerminalService::statusTick() {
    liveness.countDown();
}

QString TerminalService::tcpStatusText() const {
    if (!listening())
        return QStringLiteral("TCP ÁLL");
    return QStringLiteral("TCP: %1 Kliens").arg(connectionCount());
}

void TerminalService::tcpStatusLabelClick() {
    // The operator acts at the window: a listener that can't open gets its box.
    setUnattended(false);
    if (listening())
        closeListener();
    else
        startserver();
}

void TerminalService::tcpPortEnter(const QString &text) {
    // The listener closes even if the entry is then refused, and it stays closed until it is
    // started again.
    closeListener();
    const long long port = readLenientNumber(toCodepage(text)).value;
    // Checked before the cast to 16 bits, which would turn 65536 into port 0.
    if (port < 0 || port > 65535) {
        prompts.error(QStringLiteral("Range check error."));
        return;
    }
    settings.setTcpport(quint16(port));
}

void TerminalService::ServerSocket1ClientConnect() {
    // One newConnection signal may stand for several waiting sockets, so the loop takes them until
    // none is left.
    while (QTcpSocket *socket = ServerSocket1.nextPendingConnection()) {
        // Each message goes out at once: nothing may hold a terminal's message back to merge it
        // with the next.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // Caps what a single readAll() can return, and so the size of one request.
        socket->setReadBufferSize(chunkLimit);
        connections.append(socket);
        // All three handlers have this object as receiver, which lets closeListener() remove them
        // with one disconnect.
        connect(socket, &QTcpSocket::readyRead, this,
                [this, socket] { ServerSocket1ClientRead(socket); });
        connect(socket, &QTcpSocket::errorOccurred, this,
                &TerminalService::ServerSocket1ClientError);
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { forget(socket); });
        const QHostAddress peer(socket->peerAddress().toIPv4Address());
        commlog.append(QByteArrayLiteral("CLIENT CONNECTED ") + peer.toString().toLatin1());
    }
}

void TerminalService::ServerSocket1ClientRead(QTcpSocket *socket) {
    for (const QByteArray &reply : requests.handleChunk(socket->readAll())) {
        if (socket->bytesToWrite() >= replyBacklogLimit)
            break;
        // Each reply goes out with a send of its own, as the terminal takes a chunk for
        // one message.
        socket->write(reply);
        socket->flush();
    }
}

void TerminalService::ServerSocket1ClientError(QAbstractSocket::SocketError error) {
    // A terminal that closes its connection is no error; a disconnect has no handler.
    if (error == QAbstractSocket::RemoteHostClosedError)
        return;
    commlog.append("error" + QByteArray::number(socketFailure(error).code));
}

void TerminalService::forget(QTcpSocket *socket) {
    connections.removeOne(socket);
    // Deletion is deferred because this runs inside the socket's own signal.
    socket->deleteLater();
}
