// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/core/queues.h"

#include "server/core/dayqueues.h"
#include "server/core/serversettings.h"

#include <QDateTime>

namespace {
// Each queue is a ring: read is the oldest ticket's slot, write the slot after the newest, and
// count tells a full ring from an empty one, as read equals write in both. Every change must keep
// write at read plus count, modulo queueSize. The slot after 999 is 0.
quint16 nextSlot(quint16 slot) {
    return slot + 1 == Queues::queueSize ? 0 : slot + 1;
}
} // namespace

Queues::Queues(const ServerSettings &settings, QObject *parent)
    : QObject(parent), settings(settings) {}

qint64 Queues::now() const {
    return clockMs ? clockMs() : QDateTime::currentMSecsSinceEpoch();
}

void Queues::reset() {
    nextTicket = 1;
    issuedMs.fill(0);
    issueOrder.fill(0);
    issues = 0;
    indices.fill({});
    for (auto &ring : rings)
        ring.fill(0);
    // Only the counter marks an entry free; its other fields keep old values and mean nothing
    // until it is armed again.
    for (auto &entry : calltable)
        entry.counter = freeEntry;
}

void Queues::restore(const DayQueues &restored) {
    reset();
    for (const DayQueues::Issued &issued : restored.issued)
        if (issued.ticket < callTableSize) {
            issuedMs[issued.ticket] = issued.ms;
            // Orders are given out from 1 in the list's sequence, so 0 stays the mark of a ticket
            // not issued.
            issueOrder[issued.ticket] = ++issues;
        }
    for (int n = 0; n < queueCount; ++n) {
        QueueIndices &queue = indices[n];
        for (const quint16 ticket : restored.waiting[n]) {
            if (queue.count == queueSize)
                break;
            rings[n][queue.write] = ticket;
            ++queue.count;
            queue.write = nextSlot(queue.write);
        }
    }
    for (const DayQueues::Call &call : restored.calls)
        if (call.ticket < callTableSize && call.counter < queueCount && call.remaining > 0)
            calltable[call.ticket] = {call.counter, call.remaining, false, ++arms,
                                      call.takenFrom < queueCount ? call.takenFrom : freeEntry};
    // A number outside 1 to 999 is ignored, and numbering starts at the 1 that reset() set.
    if (restored.ticketcounter >= 1 && restored.ticketcounter <= highestTicket)
        nextTicket = restored.ticketcounter;
}

quint32 Queues::setinfifo(quint8 n) {
    QueueIndices &queue = indices[n];
    // Checked before a number is used, so a full queue leaves no gap in the numbering.
    if (queue.count >= queueSize)
        return noTicket;
    const quint32 ahead = queue.count;
    const quint16 ticket = nextTicket;
    rings[n][queue.write] = ticket;
    ++queue.count;
    queue.write = nextSlot(queue.write);
    issuedMs[ticket] = now();
    issueOrder[ticket] = ++issues;
    nextTicket = ticket == highestTicket ? 1 : ticket + 1;
    // Ticket 42 with 3 waiting ahead gives 3 * 65536 + 42 = 196650.
    return (ahead << 16) | ticket;
}

quint8 Queues::nextQueueFor(quint8 n) const {
    std::array<CounterRouting::Head, queueCount> heads{};
    for (quint8 queue = 0; queue < queueCount; ++queue) {
        // An empty queue keeps its default Head, as its read slot may still hold a ticket that has
        // left.
        if (indices[queue].count == 0)
            continue;
        heads[queue] = headOf(rings[queue][indices[queue].read]);
    }
    const quint8 from = counterRouting.nextQueue(n, heads, now());
    return from == CounterRouting::noQueue ? freeEntry : from;
}

void Queues::getfromfifo(quint8 n) {
    const quint8 from = nextQueueFor(n);
    if (from == freeEntry)
        return;
    QueueIndices &queue = indices[from];
    const quint16 ticket = rings[from][queue.read];
    armCall(ticket, n);
    // Set after armCall(), which replaces the whole entry and would lose it.
    calltable[ticket].takenFrom = from;
    --queue.count;
    queue.read = nextSlot(queue.read);
    // Emitted last, so a slot that reads the queues back finds the ticket gone from its queue and
    // its call armed.
    Q_EMIT callTaken(ticket, n);
}

quint32 Queues::counterStatus(quint8 n) const {
    const quint8 from = nextQueueFor(n);
    if (from == freeEntry)
        return noTicket;
    quint32 waiting = 0;
    for (const CounterRouting::Service &service : counterRouting.services[n])
        waiting += indices[service.queue].count;
    return (waiting << 16) | rings[from][indices[from].read];
}

quint32 Queues::getfifostatus(quint8 n) const {
    const QueueIndices &queue = indices[n];
    if (queue.count == 0)
        return noTicket;
    return (quint32(queue.count) << 16) | rings[n][queue.read];
}

quint16 Queues::waitingTicket(quint8 n, quint16 place) const {
    const QueueIndices &queue = indices[n];
    if (place >= queue.count)
        return noTicket;
    // With read at 998, place 3 is slot 1001 % 1000 = 1.
    return rings[n][(queue.read + place) % queueSize];
}

Queues::CallEntry Queues::callEntry(quint16 ticket) const {
    return ticket < callTableSize ? calltable[ticket] : CallEntry{};
}

void Queues::armCall(quint16 ticket, quint8 counter) {
    if (ticket >= callTableSize)
        return;
    const CallEntry &before = calltable[ticket];
    // The old origin counts only while the entry is in use; a freed entry may still hold one from
    // an earlier call.
    const quint8 takenFrom = before.counter != freeEntry ? before.takenFrom : freeEntry;
    calltable[ticket] = {counter, quint8(settings.repeatnum()), false, ++arms, takenFrom};
}

quint8 Queues::callNumber(quint16 ticket, quint8 counter) {
    if (ticket >= callTableSize)
        return freeEntry;
    const quint8 from = takeOutOfQueue(ticket);
    armCall(ticket, counter);
    // A ticket that waited nowhere keeps the origin armCall() carried over, so calling a taken
    // ticket again by number can still be undone.
    if (from != freeEntry)
        calltable[ticket].takenFrom = from;
    return from;
}

bool Queues::transfer(quint16 ticket, quint8 queue) {
    // All refusals come before the first change, so a false result leaves the call and the queues
    // as they were.
    if (ticket >= callTableSize || issueOrder[ticket] == 0 || queue >= queueCount)
        return false;
    // A ticket already waiting there only moves to the head.
    const bool there = waitingTicket(queue, 0) == ticket;
    if (!there && indices[queue].count >= queueSize)
        return false;
    // Not deleteCall(), which could put the ticket back into its old queue and leave it waiting in
    // two.
    freeCall(ticket);
    takeOutOfQueue(ticket);
    putAtHead(queue, ticket);
    return true;
}

std::pair<quint8, quint16> Queues::placeOf(quint16 ticket) const {
    // Searches from queue 0 up and from the oldest place on; the first match wins.
    for (quint8 n = 0; n < queueCount; ++n)
        for (quint16 place = 0; place < indices[n].count; ++place)
            if (waitingTicket(n, place) == ticket)
                return {n, place};
    return {freeEntry, 0};
}

quint8 Queues::takeOutOfQueue(quint16 ticket) {
    const auto [n, place] = placeOf(ticket);
    if (n == freeEntry)
        return n;
    QueueIndices &queue = indices[n];
    // The tickets behind it close up.
    for (quint16 later = place; later + 1 < queue.count; ++later)
        rings[n][(queue.read + later) % queueSize] = rings[n][(queue.read + later + 1) % queueSize];
    --queue.count;
    // The last slot is now spare, so write steps back: with 5, 6, 7 waiting, taking 6 leaves 5, 7
    // and write on the old slot of 7.
    queue.write = queue.write == 0 ? queueSize - 1 : queue.write - 1;
    return n;
}

void Queues::putAtHead(quint8 n, quint16 ticket) {
    QueueIndices &queue = indices[n];
    // Stepping back from slot 0 leads to 999. Room is the caller's duty: in a full ring this slot
    // holds the newest ticket, which would be overwritten.
    queue.read = queue.read == 0 ? queueSize - 1 : queue.read - 1;
    rings[n][queue.read] = ticket;
    ++queue.count;
}

void Queues::freeCall(quint16 ticket) {
    if (ticket < callTableSize)
        calltable[ticket].counter = freeEntry;
}

void Queues::deleteCall(quint16 ticket) {
    if (ticket >= callTableSize || calltable[ticket].counter == freeEntry)
        return;
    const quint8 n = calltable[ticket].takenFrom;
    freeCall(ticket);
    // freeEntry is 255, so a call with no queue to return to also ends here.
    if (n >= queueCount || indices[n].count >= queueSize)
        return;
    putAtHead(n, ticket);
}

void Queues::countDownCall(quint16 ticket, bool sent) {
    if (ticket >= callTableSize || calltable[ticket].counter == freeEntry)
        return;
    CallEntry &entry = calltable[ticket];
    entry.announced = true;
    // An announcement that was not sent still uses up a repeat but leaves the call able to be
    // undone.
    if (sent)
        entry.takenFrom = freeEntry;
    // With 2 remaining, the second announcement frees the entry; one armed with 0 is freed after
    // its first, without wrapping to 255.
    if (entry.remaining > 0)
        --entry.remaining;
    if (entry.remaining == 0)
        entry.counter = freeEntry;
}
