// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/web/webserver.h"

#include "server/history/historydatabase.h"
#include "server/server.h"
#include "server/web/listensocket.h"
#include "server/web/webdaemon.h"
#include "server/web/websettings.h"

// Follows the board, the tickets and the voice sample grid through signals and hands the daemon a
// fresh snapshot when one of them reports a change. The constructor also posts each kind of
// snapshot once, so the daemon holds a full set before listen() starts it. listen() passes on the
// sample list file, the kiosk and the starting service time before it opens the socket.
WebServer::WebServer(const Server &server, const WebLimits &limits, QObject *parent)
    : QObject(parent), server(server), tickets(server), boardState(server, tickets),
      daemon(std::make_unique<WebDaemon>(
          limits, server.settings.filePath(QString::fromLatin1(historydatabase::fileName)))) {
    connect(&boardState, &BoardState::changed, this, &WebServer::publish);
    connect(&tickets, &TicketFollower::changed, this, &WebServer::publishTickets);
    publish();
    sampleListChanged.setSingleShot(true);
    // With an interval of 0 the timer fires only when control is back in the event loop, and
    // start() on a running timer restarts it, so edits made in one go end in one
    // publishSamplePaths().
    sampleListChanged.setInterval(0);
    connect(&sampleListChanged, &QTimer::timeout, this, &WebServer::publishSamplePaths);
    const TextGridModel &grid = server.voiceList.StringGrid1;
    const auto pathsMayHaveChanged = [this] {
        sampleListChanged.start();
    };
    connect(&grid, &TextGridModel::dataChanged, this,
            [pathsMayHaveChanged](const QModelIndex &from, const QModelIndex &to) {
                // The signal reports a rectangle of cells: the path column is touched when it lies
                // between the first and last column.
                if (from.column() <= VoiceSampleList::pathColumn &&
                    to.column() >= VoiceSampleList::pathColumn)
                    pathsMayHaveChanged();
            });
    connect(&grid, &TextGridModel::modelReset, this, pathsMayHaveChanged);
    publishSamplePaths();
    publishTickets();
}

WebServer::~WebServer() = default;

bool WebServer::listen(const WebSettings &settings, QString &error, KioskPresses *kiosk) {
    daemon->useSampleListFile(settings.voiceList);
    if (settings.kiosk.enabled())
        daemon->serveKiosk(settings.kiosk, kiosk);
    tickets.setStartingServiceMs(qint64(settings.serviceSeconds) * 1000);
    const ListenSocket socket = ListenSocket::open(settings.address, settings.port, error);
    if (socket.fd < 0 ||
        !daemon->start(socket.fd, settings.ticketPage, OfficeNames::from(server.texts), error))
        return false;
    // Set only on success, so a failed first listen() leaves port() at 0.
    listenPort = socket.port;
    return true;
}

const EventStream &WebServer::eventStream() const {
    return daemon->eventStream();
}

void WebServer::publish() {
    const OfficeNames names = OfficeNames::from(server.texts);
    daemon->publish(boardState.json(names), names);
}

void WebServer::publishSamplePaths() {
    daemon->publishSamplePaths(server.voiceList.wavPaths());
}

void WebServer::publishTickets() {
    daemon->publishTickets(tickets.snapshot());
}
