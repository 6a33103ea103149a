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
                                 Queues &queues, TextTables &texts,
                                 std::function<quint8()> printerStatus, QObject *parent)
    : QObject(parent), liveness(texts), settings(settings), prompts(prompts), commlog(commlog),
      requests(queues, texts, liveness, std::move(printerStatus)) {
    ServerSocket1.setListenBacklogSize(pendingConnectionLimit);
    requests.callCommanded = [this](TerminalRequest::Kind kind, quint16 ticket, quint8 counter) {
        Q_EMIT callCommanded(kind, ticket, counter);
    };
    connect(&ServerSocket1, &QTcpServer::newConnection, this,
            &TerminalService::ServerSocket1ClientConnect);
}

TerminalService::~TerminalService() {
    closeListener();
}

bool TerminalService::startserver() {
    if (listening())
        return true;
    if (ServerSocket1.listen(QHostAddress::AnyIPv4, settings.tcpport()))
        return true;
    prompts.error(socketErrorMessage(ServerSocket1.serverError(), ServerSocket1.errorString()));
    return false;
}

void TerminalService::closeListener() {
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
    if (listening())
        closeListener();
    else
        startserver();
}

void TerminalService::tcpPortEnter(const QString &text) {
    closeListener();
    const long long port = readLenientNumber(toCodepage(text)).value;
    if (port < 0 || port > 65535) {
        prompts.error(QStringLiteral("Range check error."));
        return;
    }
    settings.setTcpport(quint16(port));
}

void TerminalService::ServerSocket1ClientConnect() {
    while (QTcpSocket *socket = ServerSocket1.nextPendingConnection()) {
        // One request per chunk: nothing may hold a terminal's message back to merge it
        // with the next.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        socket->setReadBufferSize(chunkLimit);
        connections.append(socket);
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
    const std::optional<QByteArray> reply = requests.handle(socket->readAll());
    if (reply && socket->bytesToWrite() < replyBacklogLimit)
        socket->write(*reply);
}

void TerminalService::ServerSocket1ClientError(QAbstractSocket::SocketError error) {
    // A terminal that closes its connection is no error; a disconnect has no handler.
    if (error == QAbstractSocket::RemoteHostClosedError)
        return;
    commlog.append("error" + QByteArray::number(socketFailure(error).code));
}

void TerminalService::forget(QTcpSocket *socket) {
    connections.removeOne(socket);
    socket->deleteLater();
}
