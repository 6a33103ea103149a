#include "server/web/webserver.h"

#include "server/history/historydatabase.h"
#include "server/server.h"
#include "server/web/boardpage.h"
#include "server/web/dayfigures.h"
#include "server/web/htmlpage.h"
#include "server/web/statspage.h"
#include "server/web/websettings.h"

#include <QDir>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

namespace {
using Status = QHttpServerResponder::StatusCode;
using Headers = QList<std::pair<QByteArray, QByteArray>>;

// Everything a page needs is in the page itself: no script, style or font from
// anywhere else, and scripts may talk only to this server.
const QByteArray securityPolicy =
    QByteArrayLiteral("default-src 'none'; script-src 'unsafe-inline'; style-src "
                      "'unsafe-inline'; connect-src 'self'; img-src 'self' data:; "
                      "form-action 'self'; base-uri 'none'; frame-ancestors 'none'");

const QByteArray htmlType = QByteArrayLiteral("text/html; charset=utf-8");

void respond(QHttpServerResponder responder, Status status, const QByteArray &contentType,
             const QByteArray &body, const Headers &extra = {}) {
    responder.writeStatusLine(status);
    responder.writeHeader(QByteArrayLiteral("Content-Type"), contentType);
    responder.writeHeader(QByteArrayLiteral("Content-Length"), QByteArray::number(body.size()));
    responder.writeHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store"));
    responder.writeHeader(QByteArrayLiteral("X-Content-Type-Options"),
                          QByteArrayLiteral("nosniff"));
    responder.writeHeader(QByteArrayLiteral("Content-Security-Policy"), securityPolicy);
    for (const auto &[name, value] : extra)
        responder.writeHeader(name, value);
    responder.writeBody(body);
}
} // namespace

WebServer::WebServer(const Server &server, QObject *parent)
    : QAbstractHttpServer(parent), server(server), boardState(server) {
    connect(&boardState, &BoardState::changed, this, [this] { events.publish(boardState.json()); });
}

bool WebServer::listen(const WebSettings &settings, QString &error) {
    auto tcp = std::make_unique<QTcpServer>();
    if (!tcp->listen(settings.address, settings.port)) {
        error = QStringLiteral("%1 port %2: %3")
                    .arg(settings.address.toString())
                    .arg(settings.port)
                    .arg(tcp->errorString());
        return false;
    }
    bind(tcp.release()); // the HTTP server takes it as its child
    return true;
}

quint16 WebServer::port() const {
    const QList<QTcpServer *> listeners = servers();
    return listeners.isEmpty() ? 0 : listeners.first()->serverPort();
}

QString WebServer::historyPath() const {
    return server.settings.filePath(QString::fromLatin1(historydatabase::fileName));
}

bool WebServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) {
    if (request.method() != QHttpServerRequest::Method::Get) {
        respond(makeResponder(request, socket), Status::MethodNotAllowed, htmlType,
                messagePage(QStringLiteral("A kérés nem engedélyezett"),
                            QStringLiteral("Ezek az oldalak csak olvashatók (GET).")),
                {{QByteArrayLiteral("Allow"), QByteArrayLiteral("GET")}});
        return true;
    }
    const QString path = request.url().path();
    if (path == QStringLiteral("/")) {
        respond(makeResponder(request, socket), Status::Ok, htmlType, boardPage());
    } else if (path == QStringLiteral("/events")) {
        if (!events.add(socket, boardState.json()))
            respond(makeResponder(request, socket), Status::ServiceUnavailable, htmlType,
                    messagePage(QStringLiteral("Túl sok kijelző"),
                                QStringLiteral("Túl sok böngésző figyeli a hívásokat.")));
    } else if (path == QStringLiteral("/stats")) {
        serveStats(request, socket, false);
    } else if (path == QStringLiteral("/stats.csv")) {
        serveStats(request, socket, true);
    } else {
        return false;
    }
    return true;
}

void WebServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) {
    respond(makeResponder(request, socket), Status::NotFound, htmlType,
            messagePage(QStringLiteral("Nincs ilyen oldal"), request.url().path()));
}

void WebServer::serveStats(const QHttpServerRequest &request, QTcpSocket *socket, bool csv) {
    const QString dateText =
        request.query().queryItemValue(QStringLiteral("date"), QUrl::FullyDecoded);
    const QDate day =
        dateText.isEmpty() ? QDate::currentDate() : QDate::fromString(dateText, Qt::ISODate);
    if (!day.isValid()) {
        respond(makeResponder(request, socket), Status::BadRequest, htmlType,
                messagePage(QStringLiteral("Hibás dátum"),
                            QStringLiteral("Nem dátum (ÉÉÉÉ-HH-NN): ") + dateText));
        return;
    }
    if (!csv) {
        respond(makeResponder(request, socket), Status::Ok, htmlType,
                statsPage(readDayFigures(historyPath(), day), OfficeNames::from(server.texts)));
        return;
    }
    QString error;
    if (const std::optional<QByteArray> events = readEventsCsv(historyPath(), day, error)) {
        const QByteArray disposition = QByteArrayLiteral("attachment; filename=\"tickets-") +
                                       day.toString(Qt::ISODate).toLatin1() +
                                       QByteArrayLiteral(".csv\"");
        respond(makeResponder(request, socket), Status::Ok,
                QByteArrayLiteral("text/csv; charset=utf-8"), *events,
                {{QByteArrayLiteral("Content-Disposition"), disposition}});
    } else {
        respond(makeResponder(request, socket), Status::ServiceUnavailable, htmlType,
                messagePage(QStringLiteral("A nyilvántartás nem olvasható"), error));
    }
}
