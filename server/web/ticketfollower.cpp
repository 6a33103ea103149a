// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/web/ticketfollower.h"

#include "server/server.h"

namespace {
// The tickets waiting in a queue, oldest first.
QList<quint16> waitingTickets(const Queues &queues, quint8 queue) {
    // The upper 16 bits of the status are the number waiting, and places count from 0, the oldest,
    // up to one less than that. An empty queue gives an empty list.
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
    // Queue 0 is a real queue, so the zeroes the array starts with would credit every number to
    // it; the marker has to go in before the loops below.
    issuedInto.fill(TodaysCalling::noService);
    const TodaysCalling &today = server.history.restoredCalling();
    for (const TodaysCalling::Take &take : today.takes)
        estimate.take(take.queue, QDateTime::fromMSecsSinceEpoch(take.ms), take.waitingAfter);
    called = today.called;
    for (auto ticket = called.cbegin(); ticket != called.cend(); ++ticket)
        if (ticket.key() < issuedInto.size())
            issuedInto[ticket.key()] = ticket->service;
    // Runs after the called tickets, so a number that was called earlier and now waits again ends
    // up with the queue it waits in.
    for (quint8 queue = 0; queue < Queues::queueCount; ++queue)
        for (const quint16 ticket : waitingTickets(server.queues, queue))
            if (ticket < issuedInto.size())
                issuedInto[ticket] = queue;
    connect(&server.cycle, &CommCycle::ticketIssued, this, &TicketFollower::onIssued);
    connect(&server.queues, &Queues::callTaken, this, &TicketFollower::onTaken);
    connect(&server.terminals, &TerminalService::callCommanded, this,
            &TicketFollower::onCallCommanded);
    connect(&server, &Server::newDayStarted, this, &TicketFollower::onNewDay);
}

qint64 TicketFollower::nowMs() const {
    return server.history.clock().toMSecsSinceEpoch();
}

ServicePace TicketFollower::pace(int queue) const {
    return estimate.pace(queue, server.history.clock().date());
}

TicketSnapshot TicketFollower::snapshot() const {
    TicketSnapshot made;
    // One reading of the clock serves both the paces' day and madeMs, so midnight cannot fall
    // between the two.
    const QDateTime now = server.history.clock();
    for (quint8 queue = 0; queue < Queues::queueCount; ++queue) {
        made.waiting[queue] = waitingTickets(server.queues, queue);
        made.paces[queue] = estimate.pace(queue, now.date());
    }
    made.called = called;
    made.madeMs = now.toMSecsSinceEpoch();
    made.sinceMade.start();
    return made;
}

void TicketFollower::onIssued(quint8 button, quint32 queued, bool) {
    const auto ticket = quint16(queued & 0xFFFF);
    if (ticket >= issuedInto.size())
        return; // a full queue gave no number
    issuedInto[ticket] = button;
    // The number has come round: the ticket that had it before is gone.
    called.remove(ticket);
    Q_EMIT changed();
}

void TicketFollower::onTaken(quint16 ticket, quint8 counter) {
    // The count is read as the signal arrives; it later decides whether the time to this queue's
    // next take counts as a service time.
    estimate.take(counter, server.history.clock(), int(server.queues.getfifostatus(counter) >> 16));
    // Counter n serves queue n, so the same index fills both fields without a look at issuedInto.
    called.insert(ticket, {counter, counter});
    Q_EMIT changed();
}

void TicketFollower::onCallCommanded(TerminalRequest::Kind kind, quint16 ticket, quint8 counter) {
    if (kind != TerminalRequest::Kind::CallNumber && kind != TerminalRequest::Kind::RepeatCall)
        return;
    // A ticket called by number may go to a counter other than its queue's, so the service comes
    // from issuedInto; a number of 1000 or more has none.
    const TodaysCalling::Called call{
        counter, ticket < issuedInto.size() ? issuedInto[ticket] : TodaysCalling::noService};
    // Counter and service are both compared: ticket 17 called to counter index 2 and then to index
    // 4 replaces its entry and is signalled again.
    if (const auto known = called.constFind(ticket); known != called.cend() && *known == call)
        return; // a repeat of the same call
    called.insert(ticket, call);
    Q_EMIT changed();
}

void TicketFollower::onNewDay() {
    estimate.reset();
    called.clear();
    issuedInto.fill(TodaysCalling::noService);
    Q_EMIT changed();
}
