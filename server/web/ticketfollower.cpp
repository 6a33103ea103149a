// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/web/ticketfollower.h"

#include "server/server.h"
#include "server/web/officelearning.h"

// Gathers the office's signals into a plain "something changed" and an announcement of the latest
// call, and builds on request a snapshot that can be read away from the live server. Nothing of
// the day is stored here: today() and snapshot() read the server's state afresh at each call. The
// one value kept is the starting service time, which goes into what a snapshot learns of the pace.
TicketFollower::TicketFollower(const Server &server, QObject *parent)
    : QObject(parent), server(server) {
    connect(&server.cycle, &CommCycle::ticketIssued, this, &TicketFollower::changed);
    connect(&server.queues, &Queues::callTaken, this, &TicketFollower::changed);
    connect(&server.terminals, &TerminalService::callCommanded, this,
            &TicketFollower::onCallCommanded);
    connect(&server, &Server::displayCallSent, this, &TicketFollower::onDisplayCallSent);
    connect(&server, &Server::newDayStarted, this, &TicketFollower::changed);
}

const TodaysCalling &TicketFollower::today() const {
    return server.history.today().calling();
}

// A negative time counts as 0. Snapshots already handed out keep the old value, so changed() tells
// listeners to ask for a new one.
void TicketFollower::setStartingServiceMs(qint64 ms) {
    startingServiceMs = std::max<qint64>(0, ms);
    Q_EMIT changed();
}

qint64 TicketFollower::nowMs() const {
    return server.history.clock().toMSecsSinceEpoch();
}

bool TicketFollower::clerkAt(quint8 counter) const {
    return server.terminals.liveness.alivecount(counter) > 0 &&
           server.texts.livenessMark(counter) == QByteArrayLiteral("A");
}

TicketSnapshot TicketFollower::snapshot() const {
    TicketSnapshot made;
    const Queues &queues = server.queues;
    made.calling = today();
    made.madeMs = nowMs();
    // Started right after the clock is read, since TicketSnapshot::nowMs() adds this timer's
    // elapsed time to madeMs.
    made.sinceMade.start();
    made.office.nowMs = made.madeMs;
    made.office.routing = queues.routing();
    for (quint8 queue = 0; queue < Queues::queueCount; ++queue) {
        // The upper 16 bits are the number waiting: 0x00030011 gives 3, so places 0 to 2 are read.
        const auto waiting = quint16(queues.getfifostatus(queue) >> 16);
        for (quint16 place = 0; place < waiting; ++place) {
            const quint16 ticket = queues.waitingTicket(queue, place);
            // Appended in place order, which placeOf() relies on to count the tickets ahead.
            made.office.waiting.append({queue, queues.headOf(ticket), ticket});
        }
    }
    const OfficeLearning learnt =
        OfficeLearning::from(made.calling, made.office.routing, startingServiceMs, made.madeMs);
    made.office.clerks = learnt.clerks;
    // Must follow the assignment above, which replaces the whole array and would overwrite the
    // presence set here.
    for (quint8 counter = 0; counter < OfficeNow::counterCount; ++counter)
        made.office.clerks[counter].present = clerkAt(counter);
    made.office.arrivalsPerMinute = learnt.arrivalsPerMinute;
    made.pace = learnt.pace;
    return made;
}

void TicketFollower::onCallCommanded(TerminalRequest::Kind kind) {
    if (kind == TerminalRequest::Kind::CallNumber || kind == TerminalRequest::Kind::RepeatCall ||
        kind == TerminalRequest::Kind::DeleteCall || kind == TerminalRequest::Kind::Transfer)
        Q_EMIT changed();
}

void TicketFollower::onDisplayCallSent(quint16, quint8) {
    // The history has recorded the call: the replay's latest announcement is this one.
    const QList<TodaysCalling::Announcement> &calls = today().announcements;
    // last() must not be called on an empty list.
    if (!calls.isEmpty())
        Q_EMIT announced(calls.last());
    Q_EMIT changed();
}
