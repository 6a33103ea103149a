// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/core/queues.h"

#include "server/core/dayqueues.h"
#include "server/core/serversettings.h"

namespace {
quint16 nextSlot(quint16 slot) {
    return slot + 1 == Queues::queueSize ? 0 : slot + 1;
}
} // namespace

Queues::Queues(const ServerSettings &settings, QObject *parent)
    : QObject(parent), settings(settings) {}

void Queues::reset() {
    nextTicket = 1;
    indices.fill({});
    for (auto &ring : rings)
        ring.fill(0);
    for (auto &entry : calltable)
        entry.counter = freeEntry;
}

void Queues::restore(const DayQueues &restored) {
    reset();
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
    if (restored.ticketcounter >= 1 && restored.ticketcounter <= highestTicket)
        nextTicket = restored.ticketcounter;
}

quint32 Queues::setinfifo(quint8 n) {
    QueueIndices &queue = indices[n];
    if (queue.count >= queueSize)
        return noTicket;
    const quint32 ahead = queue.count;
    const quint16 ticket = nextTicket;
    rings[n][queue.write] = ticket;
    ++queue.count;
    queue.write = nextSlot(queue.write);
    nextTicket = ticket == highestTicket ? 1 : ticket + 1;
    return (ahead << 16) | ticket;
}

void Queues::getfromfifo(quint8 n) {
    QueueIndices &queue = indices[n];
    if (queue.count == 0)
        return;
    const quint16 ticket = rings[n][queue.read];
    armCall(ticket, n);
    calltable[ticket].takenFrom = n;
    --queue.count;
    queue.read = nextSlot(queue.read);
    Q_EMIT callTaken(ticket, n);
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
    return rings[n][(queue.read + place) % queueSize];
}

Queues::CallEntry Queues::callEntry(quint16 ticket) const {
    return ticket < callTableSize ? calltable[ticket] : CallEntry{};
}

void Queues::armCall(quint16 ticket, quint8 counter) {
    if (ticket >= callTableSize)
        return;
    const CallEntry &before = calltable[ticket];
    const quint8 takenFrom = before.counter != freeEntry ? before.takenFrom : freeEntry;
    calltable[ticket] = {counter, quint8(settings.repeatnum()), false, ++arms, takenFrom};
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
    if (n >= queueCount || indices[n].count >= queueSize)
        return;
    QueueIndices &queue = indices[n];
    queue.read = queue.read == 0 ? queueSize - 1 : queue.read - 1;
    rings[n][queue.read] = ticket;
    ++queue.count;
}

void Queues::countDownCall(quint16 ticket, bool sent) {
    if (ticket >= callTableSize || calltable[ticket].counter == freeEntry)
        return;
    CallEntry &entry = calltable[ticket];
    entry.announced = true;
    if (sent)
        entry.takenFrom = freeEntry;
    if (entry.remaining > 0)
        --entry.remaining;
    if (entry.remaining == 0)
        entry.counter = freeEntry;
}
