// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/terminals/terminalliveness.h"
#include "server/terminals/terminalrequests.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTimer>

class CommCycle;
class CommLog;
class Prompts;
class QTcpSocket;
class Queues;
class ServerSettings;
class TextTables;

// The server side of the clerk terminals: the TCP listener and its connections, the
// liveness of the counters, and the operator's control of the listener through the TCP
// status label and the TCP port field.
class TerminalService : public QObject {
    Q_OBJECT
public:
    TerminalService(ServerSettings &settings, Prompts &prompts, CommLog &commlog, Queues &queues,
                    TextTables &texts, const CommCycle &cycle, QObject *parent = nullptr);
    ~TerminalService() override;

    // Connections waiting to be accepted by the system.
    static constexpr int pendingConnectionLimit = 5;
    // The most one data event reads from a connection: a request is a few bytes, and a
    // client that sends more has the rest read and dropped in chunks of this size.
    static constexpr qint64 chunkLimit = 4096;
    // Replies wait for a terminal that does not read them only up to this many bytes;
    // further replies to it are dropped.
    static constexpr qint64 replyBacklogLimit = 65536;

    // How often a listener that an unattended start could not open is tried again.
    static constexpr int listenRetryMs = 2000;

    QTcpServer ServerSocket1;
    TerminalLiveness liveness;
    // Tries the listener again while an unattended start could not open it.
    QTimer listenRetry;

    bool listening() const { return ServerSocket1.isListening(); }
    int connectionCount() const { return int(connections.size()); }

    // Opens the listener on all IPv4 addresses at tcpport. When it can't, an error box
    // shows the socket error and the result is false; but while `unattended` is set
    // (nobody may be at the window), the failure is announced by unattendedListenFailed
    // instead (again only when it changes), the listener is tried again every
    // listenRetryMs until it opens, and the result is true: the listener is on its way.
    bool startserver();
    // Whether no box may wait for a click when the listener can't be opened. Cleared (the
    // operator acts at the window), a listener being tried again is no longer tried.
    void setUnattended(bool on);
    // Closes the listener and drops every terminal connection; a listener being tried
    // again is no longer tried.
    void closeListener();

    // The status timer's step: the liveness countdowns.
    void statusTick();
    // "TCP: 3 Kliens" while the listener is open, "TCP ÁLL" while it is closed.
    QString tcpStatusText() const;

    // The TCP status label was clicked: closes an open listener, opens a closed one.
    void tcpStatusLabelClick();
    // Enter in the TCP port field: closes the listener and takes the field's number as
    // tcpport; a number outside 0 to 65535 gets "Range check error." and changes
    // nothing. The listener stays closed either way.
    void tcpPortEnter(const QString &text);

Q_SIGNALS:
    // A terminal's call, repeat or delete command changed the call table.
    void callCommanded(TerminalRequest::Kind kind, quint16 ticket, quint8 counter);
    // An unattended start could not open the listener on `port`; `error` is the socket
    // error as its box would show it.
    void unattendedListenFailed(quint16 port, const QString &error);
    // The announced failure is over: the listener opened (`opened`), or it was closed and
    // is no longer tried.
    void unattendedListenFailureEnded(bool opened);

public Q_SLOTS:
    void ServerSocket1ClientConnect();
    void ServerSocket1ClientRead(QTcpSocket *socket);
    void ServerSocket1ClientError(QAbstractSocket::SocketError error);

private:
    void forget(QTcpSocket *socket);
    void retryListener();

    ServerSettings &settings;
    Prompts &prompts;
    CommLog &commlog;
    TerminalRequests requests;
    QList<QTcpSocket *> connections;
    bool unattended = false;
    // The failure last announced, empty when none is.
    QString announcedFailure;
};
