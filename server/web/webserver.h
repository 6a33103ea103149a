#pragma once

#include "server/web/boardstate.h"
#include "server/web/eventstream.h"

#include <QAbstractHttpServer>

class Server;
struct WebSettings;

// The server's web pages, read-only, on a port of their own:
//
//   /                  the waiting-room board
//   /events            its server-sent event stream
//   /stats?date=...    the statistics of a day (today without a date)
//   /stats.csv?date=   the day's events as CSV
//
// Only GET is served; any other method gets 405. The pages fetch nothing from
// elsewhere, and the board never holds up the calling: see EventStream.
class WebServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    explicit WebServer(const Server &server, QObject *parent = nullptr);

    // Listens on the settings' address and port. False with the reason in `error`.
    bool listen(const WebSettings &settings, QString &error);
    // The port listened on (0 before listen).
    quint16 port() const;

    const BoardState &board() const { return boardState; }
    const EventStream &eventStream() const { return events; }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    void serveStats(const QHttpServerRequest &request, QTcpSocket *socket, bool csv);
    QString historyPath() const;

    const Server &server;
    BoardState boardState;
    EventStream events;
};
