// SPDX-License-Identifier: GPL-3.0-or-later
#include "officeclerk.h"

#include "common/terminalprotocol.h"

#include <cmath>

namespace {
constexpr int pollMs = 1000;
constexpr int statusReplySize = 9;
constexpr int callSeenWithinMs = 20000;
} // namespace

OfficeClerk::OfficeClerk(int counter, quint16 port, quint32 seed, double medianServiceSeconds,
                         double breakChance, const QElapsedTimer &clock, QObject *parent)
    : QObject(parent), counter(counter), port(port), clock(clock), random(seed),
      serviceSeconds(std::log(medianServiceSeconds), serviceSpread), takesBreak(breakChance) {
    // A coarse timer would line the clerks' polls up on the same moments.
    pollTimer.setTimerType(Qt::PreciseTimer);
    connect(&pollTimer, &QTimer::timeout, this, &OfficeClerk::poll);
    unanswered.setSingleShot(true);
    connect(&unanswered, &QTimer::timeout, this, &OfficeClerk::onUnanswered);
    connect(&socket, &QTcpSocket::readyRead, this, &OfficeClerk::onReply);
    connect(&socket, &QTcpSocket::connected, this,
            [this]() { socket.setSocketOption(QAbstractSocket::LowDelayOption, 1); });
}

void OfficeClerk::start() {
    socket.connectToHost(QHostAddress::LocalHost, port);
    // Each terminal was switched on at its own moment: clerks polling in step would see
    // the same waiting customer at once and two counters sharing a service would both
    // ask for him, which a real office does not do a second at a time.
    QTimer::singleShot(std::uniform_int_distribution<int>(0, pollMs - 1)(random), this,
                       [this]() { pollTimer.start(pollMs); });
}

void OfficeClerk::poll() {
    // A lost or refused connection is tried again at the next poll; while one is being set up, the
    // clerk just waits.
    if (socket.state() != QAbstractSocket::ConnectedState) {
        if (socket.state() == QAbstractSocket::UnconnectedState)
            socket.connectToHost(QHostAddress::LocalHost, port);
        return;
    }
    // The server takes each chunk as one message: nothing more while a reply is due.
    if (awaitingReply)
        return;
    // Drops leftover bytes, so the next nine belong to this request.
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
    bool numbered = false;
    const int next = reply->next.trimmed().toInt(&numbered);
    const qint64 now = clock.elapsed();
    if (!taking || !numbered || next <= 0 || now < freeAtMs || asked)
        return;
    socket.write(buildNextCustomerRequest(counter));
    const auto serviceMs = qint64(serviceSeconds(random) * 1000);
    const qint64 awayMs = takesBreak(random) ? breakMs : 0;
    asked = Take{counter, 0, now, serviceMs, awayMs};
    freeAtMs = now + serviceMs + awayMs;
    unanswered.start(callSeenWithinMs);
}

void OfficeClerk::onCalled(int ticket, int calledCounter) {
    if (!asked || calledCounter != counter + 1 || calledHere.contains(ticket))
        return;
    calledHere.insert(ticket);
    asked->ticket = ticket;
    takes.append(*asked);
    asked.reset();
    unanswered.stop();
}

void OfficeClerk::onUnanswered() {
    if (!asked)
        return;
    asked.reset();
    ++asksUnanswered;
    freeAtMs = 0;
}
