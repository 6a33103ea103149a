#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QTcpSocket;

// The board's server-sent event stream: every connected page gets each new state of the
// board as one event. Writing never waits for a browser: a client whose unsent bytes
// pass the limit is dropped (its page reconnects and gets the whole board again), and a
// comment line every 15 s finds connections that have gone.
class EventStream : public QObject {
    Q_OBJECT
public:
    explicit EventStream(QObject *parent = nullptr);

    static constexpr qint64 clientBufferLimit = 64 * 1024;
    static constexpr int clientLimit = 64;

    // Takes over a connection that asked for the stream: writes the response head and
    // `first` as the first event. False when the stream already has clientLimit clients.
    bool add(QTcpSocket *socket, const QByteArray &first);
    // Sends one event to every client.
    void publish(const QByteArray &data);
    int clientCount() const { return int(clients.size()); }

    QTimer heartbeat;

private:
    void send(QTcpSocket *socket, const QByteArray &bytes);
    void sendToAll(const QByteArray &bytes);

    QList<QPointer<QTcpSocket>> clients;
};
