// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/web/boardstate.h"
#include "server/web/ticketfollower.h"
#include "server/web/weblimits.h"

#include <memory>
#include <QObject>
#include <QTimer>

class EventStream;
class KioskPresses;
class Server;
class WebDaemon;
struct WebSettings;

// The server's web pages, read-only, on a port of their own and on threads of their own
// (see WebDaemon), so that no browser and no statistics can hold up the calling. On the
// calling's thread it only follows the board and posts each new state of it, with a
// snapshot of the names, to the pages, and each new state of the voice sample list's
// paths for the announcements.
// calling's thread it only follows the board and the tickets and posts each new state
// of them, with a snapshot of the names, to the pages.
class WebServer : public QObject {
    Q_OBJECT
public:
    explicit WebServer(const Server &server, const WebLimits &limits = {},
                       QObject *parent = nullptr);
    ~WebServer() override;

    // Listens on the settings' address and port. False with the reason in `error`.
    // `kiosk` issues the presses of the kiosks the settings name (none: no kiosk).
    bool listen(const WebSettings &settings, QString &error, KioskPresses *kiosk = nullptr);
    // The port listened on (0 before listen).
    quint16 port() const { return listenPort; }

    const BoardState &board() const { return boardState; }
    const TicketFollower &ticketFollower() const { return tickets; }
    const EventStream &eventStream() const;

private:
    void publish();
    void publishSamplePaths();

    // Gathers a burst of grid edits (loading a list sets 264 cells) into one snapshot.
    QTimer sampleListChanged;
    void publishTickets();

    const Server &server;
    // Before the board, which reads its estimates (and so hears each take after it).
    TicketFollower tickets;
    BoardState boardState;
    std::unique_ptr<WebDaemon> daemon;
    quint16 listenPort = 0;
};
