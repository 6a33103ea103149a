// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHostInfo>
#include <QObject>
#include <QTcpSocket>

class CounterList;
class Prompts;
class TerminalLog;
class TerminalSettings;

// The terminal's one TCP connection to the server: connecting, the log of connection
// events and received chunks, the name discovery that fills the counter list, and the
// sending of requests. Reconnecting by itself is the terminal's (see Reconnection).
class ServerConnection : public QObject {
    Q_OBJECT
public:
    ServerConnection(TerminalSettings &settings, TerminalLog &log, CounterList &counters,
                     Prompts &prompts, QObject *parent = nullptr);
    // The socket closes as it is destroyed; by then nothing here may act on it.
    ~ServerConnection() override;

    QTcpSocket ClientSocket1;

    quint64 msgcount = 0;
    quint8 nameindex = 0;

    // Connected, as the call panel and the caption need it.
    bool isConnected() const;
    // Not closed: connected or still connecting.
    bool isActive() const;

    // Starts an attempt to serverhost:serverport unless the socket is active. Returns
    // false when the settings name no host at all ("No address specified"): the
    // end-of-connection handling then runs and an error box tells it.
    bool open();
    // The connect menu: open, and count the received chunks from 0 again.
    void Csatalkozs1Click();
    // Ends the connection or the attempt; an established connection ends with the
    // end-of-connection handling.
    void close();
    // Sends one message at once, in a write of its own; without a connection nothing is
    // sent.
    void send(const QByteArray &message);

Q_SIGNALS:
    // The connection is established and the name discovery has begun.
    void established();
    // An established connection ended, or the settings name no host.
    void ended();
    // A socket error was logged.
    void failed();
    // A received chunk beginning with "ST" of at least 3 bytes.
    void statusReplyReceived(const QByteArray &chunk);

private Q_SLOTS:
    void onPeerNameFound(const QHostInfo &info);

private:
    void onConnected();
    void onReadyRead();
    void onDisconnected();
    void onErrorOccurred(QAbstractSocket::SocketError error);
    void onNameReply(const QByteArray &chunk);
    void endConnection();
    void reportSocketError(int code);

    TerminalSettings &settings;
    TerminalLog &log;
    CounterList &counters;
    Prompts &prompts;
    bool connectionEstablished = false;
    // What the current or last attempt used, for the error's address line.
    QString attemptHost;
    qint32 attemptPort = 0;
};
