// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/core/scheduler.h"

#include "server/core/dayqueues.h"
#include "server/core/queues.h"

namespace {
// Picks the next call to announce by scanning the call table in queues; the scheduler itself
// remembers callpos, when each ticket was last announced, and the asking in which a first call was
// passed over. nextAnnouncement() drops stale repeats and chooses; the caller then hands the
// choice and its outcome to announce(), which counts it down and moves callpos. Choosing alone
// counts nothing off.
quint16 nextIndex(quint16 index) {
    return index + 1 == Queues::callTableSize ? 0 : index + 1;
}
} // namespace

Scheduler::Scheduler(Queues &queues, qint64 repeatAfterMs)
    : repeatAfterMs(repeatAfterMs), queues(queues) {}

std::optional<quint16> Scheduler::earliestFirstCall() const {
    std::optional<quint16> earliest;
    quint32 earliestAsked = 0;
    for (quint16 ticket = 0; ticket < Queues::callTableSize; ++ticket) {
        const Queues::CallEntry entry = queues.callEntry(ticket);
        if (entry.counter == Queues::freeEntry || entry.announced)
            continue;
        // On equal askings the lower ticket stays chosen, as only a strictly earlier one replaces
        // it.
        if (!earliest || entry.asked < earliestAsked) {
            earliest = ticket;
            earliestAsked = entry.asked;
        }
    }
    return earliest;
}

bool Scheduler::repeatPending(quint16 ticket) const {
    const Queues::CallEntry entry = queues.callEntry(ticket);
    return entry.counter != Queues::freeEntry && entry.announced;
}

std::optional<quint16> Scheduler::nextDueRepeat(qint64 nowMs, bool lastRunOnly) const {
    quint16 ticket = callpos;
    do {
        const qint64 dueAt = announcedAt[ticket] + repeatAfterMs;
        // With the default times, a call announced at 0 has its repeat due from 20000 to 50000;
        // its last run starts at 20000 + 30000 - 2000 = 48000.
        const qint64 from = lastRunOnly ? dueAt + repeatWithinMs - lastRunMs : dueAt;
        if (repeatPending(ticket) && nowMs >= from && nowMs <= dueAt + repeatWithinMs)
            return ticket;
        ticket = nextIndex(ticket);
    } while (ticket != callpos);
    return std::nullopt;
}

bool Scheduler::firstCallPassedOver() const {
    for (quint16 ticket = 0; ticket < Queues::callTableSize; ++ticket) {
        const Queues::CallEntry entry = queues.callEntry(ticket);
        // The mark is the asking itself, so it stops matching without being cleared once the
        // ticket is asked for with another value.
        if (entry.counter != Queues::freeEntry && !entry.announced &&
            passedOverIn[ticket] == entry.asked)
            return true;
    }
    return false;
}

void Scheduler::dropStaleRepeats(qint64 nowMs) {
    // Each counter's call asked for last.
    std::array<quint32, Queues::queueCount> latestAsked{};
    for (quint16 ticket = 0; ticket < Queues::callTableSize; ++ticket) {
        const Queues::CallEntry entry = queues.callEntry(ticket);
        if (entry.counter < Queues::queueCount)
            latestAsked[entry.counter] = std::max(latestAsked[entry.counter], entry.asked);
    }
    for (quint16 ticket = 0; ticket < Queues::callTableSize; ++ticket) {
        if (!repeatPending(ticket))
            continue;
        const Queues::CallEntry entry = queues.callEntry(ticket);
        if (entry.asked < latestAsked[entry.counter] ||
            nowMs > announcedAt[ticket] + repeatAfterMs + repeatWithinMs)
            queues.freeCall(ticket);
    }
}

bool Scheduler::firstCallPending() const {
    return earliestFirstCall().has_value();
}

bool Scheduler::repeatDue(qint64 nowMs) const {
    return nextDueRepeat(nowMs, false).has_value();
}

bool Scheduler::callDue(qint64 nowMs) const {
    return firstCallPending() || repeatDue(nowMs);
}

std::optional<Scheduler::Announcement> Scheduler::nextAnnouncement(qint64 nowMs) {
    // Must come before both searches, or a repeat whose counter has moved on could still be found.
    dropStaleRepeats(nowMs);
    std::optional<quint16> found = earliestFirstCall();
    if (!found)
        found = nextDueRepeat(nowMs, false);
    else if (!firstCallPassedOver())
        found = nextDueRepeat(nowMs, true).value_or(*found);
    if (!found)
        return std::nullopt;
    return Announcement{*found, queues.callEntry(*found).counter};
}

void Scheduler::announce(const Announcement &announcement, bool sent, qint64 nowMs) {
    const quint16 ticket = announcement.ticket;
    // Asked before the countdown touches the entry, while it still tells a repeat from a first
    // call.
    if (repeatPending(ticket))
        // The first calls waiting now were passed over once: no other repeat goes first.
        for (quint16 other = 0; other < Queues::callTableSize; ++other) {
            const Queues::CallEntry entry = queues.callEntry(other);
            if (entry.counter != Queues::freeEntry && !entry.announced)
                passedOverIn[other] = entry.asked;
        }
    queues.countDownCall(ticket, sent);
    announcedAt[ticket] = nowMs;
    callpos = nextIndex(ticket);
    if (announced) {
        // Read again because the countdown may have freed the entry; the counter therefore comes
        // from the announcement.
        const Queues::CallEntry left = queues.callEntry(ticket);
        announced(ticket, announcement.counter, sent,
                  left.counter == Queues::freeEntry ? 0 : left.remaining);
    }
}

void Scheduler::restore(const DayQueues &restored) {
    // nextDueRepeat() indexes announcedAt with callpos and stops only on coming back to it, so a
    // position outside the table must not get in.
    callpos = restored.callpos < Queues::callTableSize ? restored.callpos : 0;
}
