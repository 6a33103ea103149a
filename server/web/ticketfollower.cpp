// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/web/ticketfollower.h"

#include "server/server.h"

namespace {
// The tickets waiting in a queue, oldest first.
QList<quint16> waitingTickets(const Queues &queues, quint8 queue) {
    const auto waiting = quint16(queues.getfifostatus(queue) >> 16);
    QList<quint16> tickets;
    tickets.reserve(waiting);
    for (quint16 place = 0; place < waiting; ++place)
        tickets.append(queues.waitingTicket(queue, place));
    return tickets;
}
} // namespace

TicketFollower::TicketFollower(const Server &server, QObject *parent)
    : QObject(parent), server(server) {
    for (const TodaysCalling::Take &take : today().takes)
        estimate.take(take.queue, QDateTime::fromMSecsSinceEpoch(take.ms), take.waitingAfter);
    for (quint8 queue = 0; queue < Queues::queueCount; ++queue)
        // Customers waited across the restart: the counter owes them a take from now on.
        if (!waitingTickets(server.queues, queue).isEmpty())
            estimate.issued(queue, server.history.clock());
    connect(&server.cycle, &CommCycle::ticketIssued, this, &TicketFollower::onIssued);
    connect(&server.queues, &Queues::callTaken, this, &TicketFollower::onTaken);
    connect(&server.terminals, &TerminalService::callCommanded, this,
            &TicketFollower::onCallCommanded);
    connect(&server, &Server::displayCallSent, this, &TicketFollower::onDisplayCallSent);
    connect(&server, &Server::newDayStarted, this, &TicketFollower::onNewDay);
}

const TodaysCalling &TicketFollower::today() const {
    return server.history.today().calling();
}

void TicketFollower::setStartingServiceMs(qint64 ms) {
    estimate.setStartingServiceMs(ms);
    Q_EMIT changed();
}

qint64 TicketFollower::nowMs() const {
    return server.history.clock().toMSecsSinceEpoch();
}

ServicePace TicketFollower::pace(int queue) const {
    return servedPace(queue, server.history.clock().date());
}

ServicePace TicketFollower::servedPace(int queue, QDate today) const {
    // Nobody polls from any counter that serves the queue: no clerk is there to serve it,
    // so there is no telling how long a ticket would wait. The start of communication
    // gives every counter a full countdown, polled or not: only a counter marked by a poll
    // serves.
    for (quint8 counter = 0; counter < TerminalLiveness::counterCount; ++counter)
        if (server.queues.routing().serves(counter, quint8(queue)) &&
            server.terminals.liveness.alivecount(counter) > 0 &&
            server.texts.livenessMark(counter) == QByteArrayLiteral("A"))
            return estimate.pace(queue, today);
    return {};
}

TicketSnapshot TicketFollower::snapshot() const {
    TicketSnapshot made;
    const QDateTime now = server.history.clock();
    for (quint8 queue = 0; queue < Queues::queueCount; ++queue) {
        made.waiting[queue] = waitingTickets(server.queues, queue);
        made.paces[queue] = servedPace(queue, now.date());
    }
    made.calling = today();
    made.madeMs = now.toMSecsSinceEpoch();
    made.sinceMade.start();
    return made;
}

void TicketFollower::onIssued(quint8 button, quint32 queued, bool) {
    const auto ticket = quint16(queued & 0xFFFF);
    if (ticket > Queues::highestTicket)
        return; // a full queue gave no number
    estimate.issued(button, server.history.clock());
    Q_EMIT changed();
}

void TicketFollower::onTaken(quint16 ticket, quint8) {
    // The pace is the service's: the queue the counter took from.
    const quint8 queue = server.queues.callEntry(ticket).takenFrom;
    if (queue >= Queues::queueCount)
        return;
    const auto waitingAfter = quint16(server.queues.getfifostatus(queue) >> 16);
    estimate.take(queue, server.history.clock(), waitingAfter);
    Q_EMIT changed();
}

void TicketFollower::onCallCommanded(TerminalRequest::Kind kind) {
    if (kind == TerminalRequest::Kind::CallNumber || kind == TerminalRequest::Kind::RepeatCall ||
        kind == TerminalRequest::Kind::DeleteCall || kind == TerminalRequest::Kind::Transfer)
        Q_EMIT changed();
}

void TicketFollower::onDisplayCallSent(quint16, quint8) {
    // The history has recorded the call: the replay's latest announcement is this one.
    const QList<TodaysCalling::Announcement> &calls = today().announcements;
    if (!calls.isEmpty())
        Q_EMIT announced(calls.last());
    Q_EMIT changed();
}

void TicketFollower::onNewDay() {
    estimate.reset();
    Q_EMIT changed();
}
