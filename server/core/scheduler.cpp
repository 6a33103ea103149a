// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/core/scheduler.h"

#include "server/core/dayqueues.h"
#include "server/core/queues.h"

namespace {
quint16 nextIndex(quint16 index) {
    return index + 1 == Queues::callTableSize ? 0 : index + 1;
}
} // namespace

Scheduler::Scheduler(Queues &queues) : queues(queues) {}

std::optional<quint16> Scheduler::earliestFirstCall() const {
    std::optional<quint16> earliest;
    quint32 earliestAsked = 0;
    for (quint16 ticket = 0; ticket < Queues::callTableSize; ++ticket) {
        const Queues::CallEntry entry = queues.callEntry(ticket);
        if (entry.counter == Queues::freeEntry || entry.announced)
            continue;
        if (!earliest || entry.asked < earliestAsked) {
            earliest = ticket;
            earliestAsked = entry.asked;
        }
    }
    return earliest;
}

std::optional<quint16> Scheduler::nextRepeat() const {
    quint16 ticket = callpos;
    do {
        if (queues.callEntry(ticket).counter != Queues::freeEntry)
            return ticket;
        ticket = nextIndex(ticket);
    } while (ticket != callpos);
    return std::nullopt;
}

bool Scheduler::firstCallPending() const {
    return earliestFirstCall().has_value();
}

std::optional<Scheduler::Announcement> Scheduler::nextAnnouncement() const {
    std::optional<quint16> found = earliestFirstCall();
    if (!found)
        found = nextRepeat();
    if (!found)
        return std::nullopt;
    return Announcement{*found, queues.callEntry(*found).counter};
}

void Scheduler::announce(const Announcement &announcement, bool sent) {
    queues.countDownCall(announcement.ticket, sent);
    callpos = nextIndex(announcement.ticket);
    if (announced) {
        const Queues::CallEntry left = queues.callEntry(announcement.ticket);
        announced(announcement.ticket, announcement.counter, sent,
                  left.counter == Queues::freeEntry ? 0 : left.remaining);
    }
}

void Scheduler::restore(const DayQueues &restored) {
    callpos = restored.callpos < Queues::callTableSize ? restored.callpos : 0;
}
