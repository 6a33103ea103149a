// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/core/scheduler.h"

#include "server/bus/bustransactions.h"
#include "server/bus/devicemessages.h"
#include "server/core/dayqueues.h"
#include "server/core/queues.h"
#include "server/core/serversettings.h"

namespace {
constexpr quint8 displayCallMsgtype = 3;

quint16 nextIndex(quint16 index) {
    return index + 1 == Queues::callTableSize ? 0 : index + 1;
}
} // namespace

Scheduler::Scheduler(const ServerSettings &settings, Queues &queues, BusTransactions &bus)
    : settings(settings), queues(queues), bus(bus) {}

std::optional<quint16> Scheduler::nextPending(bool firstOnly) const {
    quint16 ticket = callpos;
    do {
        const Queues::CallEntry entry = queues.callEntry(ticket);
        if (entry.counter != Queues::freeEntry && !(firstOnly && entry.announced))
            return ticket;
        ticket = nextIndex(ticket);
    } while (ticket != callpos);
    return std::nullopt;
}

bool Scheduler::firstCallPending() const {
    return nextPending(true).has_value();
}

void Scheduler::sendnextcalling() {
    std::optional<quint16> found = nextPending(true);
    if (!found)
        found = nextPending(false);
    if (!found)
        return;
    const quint16 ticket = *found;
    // Taken before the port is opened: a terminal may delete the call while an error box
    // about the port is open.
    const quint8 counter = queues.callEntry(ticket).counter;
    const bool sent = bus.comportopen();
    if (sent)
        bus.transmit(displayCallMsgtype,
                     displayCallMessage(ticket, counter, quint8(settings.dpyVolume())));
    queues.countDownCall(ticket);
    callpos = nextIndex(ticket);
    if (announced) {
        const Queues::CallEntry left = queues.callEntry(ticket);
        announced(ticket, counter, sent, left.counter == Queues::freeEntry ? 0 : left.remaining);
    }
}

void Scheduler::restore(const DayQueues &restored) {
    callpos = restored.callpos < Queues::callTableSize ? restored.callpos : 0;
}
