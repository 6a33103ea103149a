// SPDX-License-Identifier: GPL-3.0-or-later
#include "officeclerk.h"

#include "common/terminalprotocol.h"

#include <cmath>

namespace {
constexpr int pollMs = 1000;
constexpr int statusReplySize = 9;
} // namespace

OfficeClerk::OfficeClerk(int counter, quint16 port, quint32 seed, double medianServiceSeconds,
                         const QElapsedTimer &clock, QObject *parent)
    : QObject(parent), counter(counter), port(port), clock(clock), random(seed),
      serviceSeconds(std::log(medianServiceSeconds), serviceSpread) {
    connect(&pollTimer, &QTimer::timeout, this, &OfficeClerk::poll);
    connect(&socket, &QTcpSocket::readyRead, this, &OfficeClerk::onReply);
    connect(&socket, &QTcpSocket::connected, this,
            [this]() { socket.setSocketOption(QAbstractSocket::LowDelayOption, 1); });
}

void OfficeClerk::start() {
    socket.connectToHost(QHostAddress::LocalHost, port);
    pollTimer.start(pollMs);
}

void OfficeClerk::poll() {
    if (socket.state() != QAbstractSocket::ConnectedState) {
        if (socket.state() == QAbstractSocket::UnconnectedState)
            socket.connectToHost(QHostAddress::LocalHost, port);
        return;
    }
    // The server takes each chunk as one message: nothing more while a reply is due.
    if (awaitingReply)
        return;
    received.clear();
    awaitingReply = true;
    ++polls;
    socket.write(buildStatusRequest(counter));
}

void OfficeClerk::onReply() {
    received += socket.readAll();
    if (!awaitingReply || received.size() < statusReplySize)
        return;
    awaitingReply = false;
    ++replies;
    const std::optional<StatusReply> reply = readStatusReply(received.left(statusReplySize));
    received.clear();
    if (!reply || reply->status != 0)
        return;
    waitingNow = reply->waiting.trimmed().toInt();
    bool numbered = false;
    const int next = reply->next.trimmed().toInt(&numbered);
    const qint64 now = clock.elapsed();
    if (!taking || !numbered || now < freeAtMs)
        return;
    socket.write(buildNextCustomerRequest(counter));
    const auto serviceMs = qint64(serviceSeconds(random) * 1000);
    takes.append({counter, next, now, serviceMs});
    freeAtMs = now + serviceMs;
}
