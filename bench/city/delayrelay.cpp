// SPDX-License-Identifier: GPL-3.0-or-later
// A TCP relay that holds every chunk it reads for a fixed time before passing it on, in
// each direction: a link with that much delay each way (twice it per round trip) and no
// limit on its bandwidth, for the city benchmark's offices to reach the centre through.
// Arguments: listen address, listen port, target address, target port, delay each way
// in ms. Prints "relaying" once it listens.

#include <cstdio>
#include <deque>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// One direction of one connection: what was read from `from`, written to `to` once it
// has waited `delayMs`, in the order it came. When `from` closes, `to` is closed after
// the last chunk went.
class DelayedPipe : public QObject {
public:
    DelayedPipe(QTcpSocket *from, QTcpSocket *to, int delayMs, QObject *parent)
        : QObject(parent), from(from), to(to), delayMs(delayMs) {
        clock.start();
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        connect(&timer, &QTimer::timeout, this, &DelayedPipe::deliver);
        connect(from, &QTcpSocket::readyRead, this, &DelayedPipe::take);
        connect(from, &QTcpSocket::disconnected, this, [this] {
            take();
            closed = true;
            deliver();
        });
    }

    // Reads what is waiting once the far side is there to take it; called again when
    // it has connected.
    void take() {
        if (to->state() != QAbstractSocket::ConnectedState)
            return;
        const QByteArray chunk = from->readAll();
        if (chunk.isEmpty())
            return;
        held.push_back({clock.elapsed() + delayMs, chunk});
        if (!timer.isActive())
            timer.start(delayMs);
    }

private:
    void deliver() {
        const qint64 now = clock.elapsed();
        while (!held.empty() && held.front().first <= now) {
            to->write(held.front().second);
            held.pop_front();
        }
        if (!held.empty())
            timer.start(int(held.front().first - now));
        else if (closed)
            to->disconnectFromHost();
    }

    QTcpSocket *from;
    QTcpSocket *to;
    const int delayMs;
    QElapsedTimer clock;
    QTimer timer;
    std::deque<std::pair<qint64, QByteArray>> held;
    bool closed = false;
};

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc < 6) {
        std::fprintf(stderr,
                     "usage: city_relay LISTEN_ADDRESS PORT TARGET_ADDRESS PORT DELAY_MS\n");
        return 2;
    }
    const QHostAddress target(QString::fromLocal8Bit(argv[3]));
    const quint16 targetPort = quint16(atoi(argv[4]));
    const int delayMs = std::max(0, atoi(argv[5]));
    QTcpServer server;
    if (!server.listen(QHostAddress(QString::fromLocal8Bit(argv[1])), quint16(atoi(argv[2])))) {
        std::fprintf(stderr, "city_relay: %s\n", qPrintable(server.errorString()));
        return 2;
    }
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *client = server.nextPendingConnection()) {
            auto *centre = new QTcpSocket(client);
            auto *up = new DelayedPipe(client, centre, delayMs, client);
            new DelayedPipe(centre, client, delayMs, client);
            QObject::connect(centre, &QTcpSocket::connected, up, &DelayedPipe::take);
            QObject::connect(client, &QTcpSocket::disconnected, client, [client, centre] {
                if (centre->state() == QAbstractSocket::UnconnectedState)
                    client->deleteLater();
            });
            QObject::connect(centre, &QTcpSocket::disconnected, client, [client] {
                if (client->state() == QAbstractSocket::UnconnectedState)
                    client->deleteLater();
            });
            // A centre that can't be reached closes the office's side; one that closes
            // its side is passed on by its pipe, after what it sent last.
            QObject::connect(centre, &QTcpSocket::errorOccurred, client,
                             [client](QAbstractSocket::SocketError error) {
                                 if (error != QAbstractSocket::RemoteHostClosedError)
                                     client->disconnectFromHost();
                             });
            centre->connectToHost(target, targetPort);
        }
    });
    std::printf("relaying\n");
    std::fflush(stdout);
    return app.exec();
}
