#include "server/web/webserver.h"

#include "server/history/historydatabase.h"
#include "server/server.h"
#include "server/web/boardpage.h"
#include "server/web/listensocket.h"
#include "server/web/webdaemon.h"
#include "server/web/websettings.h"

WebServer::WebServer(const Server &server, const WebLimits &limits, QObject *parent)
    : QObject(parent), server(server), tickets(server), boardState(server, tickets),
      daemon(std::make_unique<WebDaemon>(
          limits, server.settings.filePath(QString::fromLatin1(historydatabase::fileName)),
          boardPage())) {
    connect(&boardState, &BoardState::changed, this, &WebServer::publish);
    connect(&tickets, &TicketFollower::changed, this, &WebServer::publishTickets);
    publish();
    publishTickets();
}

WebServer::~WebServer() = default;

bool WebServer::listen(const WebSettings &settings, QString &error) {
    const ListenSocket socket = ListenSocket::open(settings.address, settings.port, error);
    if (socket.fd < 0 || !daemon->start(socket.fd, error))
        return false;
    listenPort = socket.port;
    return true;
}

const EventStream &WebServer::eventStream() const {
    return daemon->eventStream();
}

void WebServer::publish() {
    daemon->publish(boardState.json(), OfficeNames::from(server.texts));
}

void WebServer::publishTickets() {
    daemon->publishTickets(tickets.snapshot());
}
