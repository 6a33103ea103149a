#include "server/web/eventstream.h"

#include <QTcpSocket>

namespace {
QByteArray eventLines(const QByteArray &data) {
    // The board's JSON is compact, so it is one data line.
    return QByteArrayLiteral("data: ") + data + QByteArrayLiteral("\n\n");
}
} // namespace

EventStream::EventStream(QObject *parent) : QObject(parent) {
    heartbeat.setInterval(15000);
    connect(&heartbeat, &QTimer::timeout, this,
            [this] { sendToAll(QByteArrayLiteral(": still here\n\n")); });
}

bool EventStream::add(QTcpSocket *socket, const QByteArray &first) {
    clients.removeAll(nullptr);
    if (clients.size() >= clientLimit)
        return false;
    clients.append(socket);
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        clients.removeAll(socket);
        if (clients.isEmpty())
            heartbeat.stop();
    });
    heartbeat.start();
    // No length: the response lasts as long as the connection. The page reconnects after
    // two seconds when it is cut.
    send(socket, QByteArrayLiteral("HTTP/1.1 200 OK\r\n"
                                   "Content-Type: text/event-stream; charset=utf-8\r\n"
                                   "Cache-Control: no-store\r\n"
                                   "X-Content-Type-Options: nosniff\r\n"
                                   "Connection: close\r\n\r\n"
                                   "retry: 2000\n\n") +
                     eventLines(first));
    return true;
}

void EventStream::publish(const QByteArray &data) {
    sendToAll(eventLines(data));
}

void EventStream::sendToAll(const QByteArray &bytes) {
    // A copy: a dropped client leaves the list while this runs.
    const QList<QPointer<QTcpSocket>> all = clients;
    for (const QPointer<QTcpSocket> &socket : all)
        if (socket)
            send(socket, bytes);
}

void EventStream::send(QTcpSocket *socket, const QByteArray &bytes) {
    if (socket->bytesToWrite() + bytes.size() > clientBufferLimit) {
        clients.removeAll(socket);
        socket->abort();
        return;
    }
    socket->write(bytes);
}
