// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/serverconnection.h"

#include "common/codepage.h"
#include "common/prompts.h"
#include "common/socketerrors.h"
#include "common/terminalprotocol.h"
#include "terminal/counterlist.h"
#include "terminal/terminallog.h"
#include "terminal/terminalsettings.h"

#include <QHostAddress>
#include <QHostInfo>

namespace {
// The counter list asks for the names of indices 0 to this one.
constexpr quint8 lastNameIndex = 9;
constexpr qsizetype shortestReply = 3;
} // namespace

ServerConnection::ServerConnection(TerminalSettings &settings, TerminalLog &log,
                                   CounterList &counters, Prompts &prompts, QObject *parent)
    : QObject(parent), ClientSocket1(this), settings(settings), log(log), counters(counters),
      prompts(prompts) {
    connect(&ClientSocket1, &QTcpSocket::connected, this, &ServerConnection::onConnected);
    connect(&ClientSocket1, &QTcpSocket::readyRead, this, &ServerConnection::onReadyRead);
    connect(&ClientSocket1, &QTcpSocket::disconnected, this, &ServerConnection::onDisconnected);
    connect(&ClientSocket1, &QTcpSocket::errorOccurred, this, &ServerConnection::onErrorOccurred);
}

ServerConnection::~ServerConnection() {
    ClientSocket1.disconnect(this);
}

bool ServerConnection::isConnected() const {
    return ClientSocket1.state() == QAbstractSocket::ConnectedState;
}

bool ServerConnection::isActive() const {
    return ClientSocket1.state() != QAbstractSocket::UnconnectedState;
}

bool ServerConnection::open() {
    if (isActive())
        return true;
    attemptHost = settings.ipconfigrec.serverhost();
    attemptPort = settings.ipconfigrec.serverport();
    if (attemptHost.isEmpty()) {
        endConnection();
        prompts.error(QStringLiteral("No address specified."));
        return false;
    }
    log.add(QStringLiteral("CONNECTING..."));
    // The host is an address and is never looked up as a name.
    const QHostAddress address(attemptHost);
    if (address.protocol() != QAbstractSocket::IPv4Protocol || attemptPort < 1 ||
        attemptPort > 65535) {
        reportSocketError(socketFailure(QAbstractSocket::SocketAddressNotAvailableError).code);
        return true;
    }
    ClientSocket1.connectToHost(address, quint16(attemptPort));
    return true;
}

void ServerConnection::Csatalkozs1Click() {
    if (isActive())
        return;
    if (open())
        msgcount = 0;
}

void ServerConnection::close() {
    ClientSocket1.disconnectFromHost();
    if (ClientSocket1.state() == QAbstractSocket::ConnectingState ||
        ClientSocket1.state() == QAbstractSocket::HostLookupState)
        ClientSocket1.abort();
    // Pending bytes may keep the socket closing a little longer; the connection has
    // ended for the terminal all the same.
    if (connectionEstablished)
        endConnection();
}

void ServerConnection::send(const QByteArray &message) {
    if (!isConnected())
        return;
    ClientSocket1.write(message);
    // The server takes each received chunk as one message: a message left waiting in
    // Qt's buffer would leave together with the next one, and only the first would count.
    ClientSocket1.flush();
}

void ServerConnection::onConnected() {
    connectionEstablished = true;
    ClientSocket1.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // Every connection learns the names afresh, so the list never holds one twice.
    counters.clear();
    nameindex = 0;
    send(buildNameRequest(nameindex));
    emit established();
    // An offline name service can take seconds to answer: the line is written when it
    // does, and the window never waits for it.
    // The slot is named rather than given as a lambda: Qt keeps a lambda's copy until
    // the answer comes, and loses it when the program ends first.
    QHostInfo::lookupHost(ClientSocket1.peerAddress().toString(), this,
                          SLOT(onPeerNameFound(QHostInfo)));
}

void ServerConnection::onPeerNameFound(const QHostInfo &info) {
    // Without a name the service answers with the address itself, which is no name.
    const bool named = info.error() == QHostInfo::NoError && QHostAddress(info.hostName()).isNull();
    log.add(QStringLiteral("ON CONNECT DONE: ") + (named ? info.hostName() : QString()));
}

void ServerConnection::onReadyRead() {
    const QByteArray chunk = ClientSocket1.readAll();
    if (chunk.isEmpty())
        return;
    ++msgcount;
    log.add(QStringLiteral("RECEIED %1 BYTES IN THE %2. MSG").arg(chunk.size()).arg(msgcount));
    const ServerReplyKind kind = serverReplyKind(chunk);
    if (kind != ServerReplyKind::Unknown && chunk.size() < shortestReply) {
        prompts.error(QStringLiteral("Hiányos üzenet a szervertől: %1").arg(fromCodepage(chunk)));
        return;
    }
    if (kind == ServerReplyKind::NameReply)
        onNameReply(chunk);
    else if (kind == ServerReplyKind::StatusReply)
        for (const QByteArray &reply : splitStatusReplies(chunk))
            emit statusReplyReceived(reply);
}

void ServerConnection::onNameReply(const QByteArray &chunk) {
    const std::optional<NameReply> reply = readNameReply(chunk);
    counters.append(fromCodepage(counterListEntry(*reply)));
    if (nameindex >= lastNameIndex) {
        counters.select(settings.ipconfigrec.clerkindex());
        return;
    }
    ++nameindex;
    send(buildNameRequest(nameindex));
}

void ServerConnection::onDisconnected() {
    if (connectionEstablished)
        endConnection();
}

void ServerConnection::onErrorOccurred(QAbstractSocket::SocketError error) {
    // The server closing the connection is its normal end, handled when the socket
    // reports the disconnection.
    if (error == QAbstractSocket::RemoteHostClosedError)
        return;
    if (connectionEstablished)
        endConnection();
    ClientSocket1.abort();
    reportSocketError(socketFailure(error).code);
}

void ServerConnection::endConnection() {
    connectionEstablished = false;
    emit ended();
}

void ServerConnection::reportSocketError(int code) {
    log.add(QStringLiteral("Error connecting to server! CODE=%1").arg(code));
    log.add(attemptHost + QLatin1Char(':') + QString::number(attemptPort));
    emit failed();
}
