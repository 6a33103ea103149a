// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/history/dayreplay.h"

#include "server/core/queues.h"

#include <algorithm>

namespace {
// Folds the day's events, in order, into waiting queues, pending calls and numbering. apply()
// first settles which office day an event belongs to, then changes the state by its kind: an issue
// appends to a queue, a take moves the ticket into pending through setCall(), an announcement
// updates what the call has left, and a deletion may put the ticket back at a queue's head. Many
// of these steps are passed on to followed as well. queuesToResume() finally turns the state into
// what a restart takes up.
quint16 after(quint16 ticket, quint16 wrapTo) {
    return ticket >= DayReplay::highestTicket ? wrapTo : quint16(ticket + 1);
}

bool isQueue(qint16 index) {
    return index >= 0 && index < 8;
}
} // namespace

DayReplay DayReplay::of(const QList<HistoryItem> &events) {
    DayReplay replay;
    for (const HistoryItem &event : events)
        replay.apply(event);
    return replay;
}

int DayReplay::waitingCount() const {
    int count = 0;
    for (const QList<Waiting> &queue : queues)
        count += int(queue.size());
    return count;
}

// issuedToday is reset here and not in clearQueues(), so identities stay unique when the operator
// starts the numbering over: after 40 tickets, a second ticket 1 on the same date ends in -41.
void DayReplay::startDay(QDate day) {
    today = day;
    issuedToday = 0;
    clearQueues();
}

void DayReplay::clearQueues() {
    nextTicket = 1;
    nextCallpos = 0;
    for (QList<Waiting> &queue : queues)
        queue.clear();
    issued.clear();
    pending.clear();
    latest.clear();
    lastCalled.clear();
    followed = {};
}

void DayReplay::apply(const HistoryItem &event) {
    if (!event.isEvent())
        return;
    const QDate day = event.officeDay();
    if (day < today)
        return;
    // The initial null date compares earlier than a valid one, so the first dated event starts its
    // day here.
    if (day > today)
        startDay(day);
    latestMs = std::max(latestMs, event.ms);
    const quint16 ticket = event.ticket;
    switch (event.kind) {
    case HistoryItem::Kind::NewDay:
        clearQueues();
        break;
    case HistoryItem::Kind::Issued:
        // Moves on even when the event names no valid queue, so the number is not given out twice.
        // After 999 comes 1.
        nextTicket = after(ticket, 1);
        if (!isQueue(event.queue))
            break;
        queues[event.queue].append({ticket, event.uid});
        issued.append({ticket, event.ms});
        latest.insert(ticket, event.uid);
        followed.issue(ticket, quint8(event.queue),
                       today.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('-') +
                           QString::number(++issuedToday),
                       event.ms);
        break;
    case HistoryItem::Kind::Taken: {
        // A take names the queue it took from; one made before counters served several
        // services took from the counter's own.
        const qint16 from = isQueue(event.queue) ? event.queue : event.counter;
        if (!isQueue(event.counter) || !isQueue(from))
            break;
        // Goes before followed.take(), which is given the number of tickets still left in the
        // queue.
        removeWaiting(quint8(from), event);
        followed.take(ticket, quint8(event.counter), quint8(from), event.ms,
                      quint16(queues[from].size()));
        setCall(event, false, quint8(from));
        followed.arm(ticket);
        break;
    }
    case HistoryItem::Kind::Called:
        // A call by number of a waiting ticket took it out of its queue.
        if (isQueue(event.queue))
            removeWaiting(quint8(event.queue), event);
        setCall(event, false, isQueue(event.queue) ? quint8(event.queue) : DayQueues::noQueue);
        followed.arm(ticket);
        break;
    case HistoryItem::Kind::Repeated:
        // A repeat the clerk asks for counts as a fresh call, so announced goes back to false.
        setCall(event, false);
        followed.arm(ticket);
        break;
    case HistoryItem::Kind::Transferred:
        if (!isQueue(event.queue))
            break;
        // Uses removeCall() because deleteCall() could put the ticket back in the queue it was
        // taken from. Clearing it from each queue next leaves it waiting only at the head of the
        // new one.
        removeCall(ticket);
        for (quint8 queue = 0; queue < queues.size(); ++queue)
            removeWaiting(queue, event);
        queues[event.queue].prepend({ticket, event.issue});
        followed.transfer(ticket, quint8(event.queue), event.ms);
        break;
    case HistoryItem::Kind::Announced:
        // Table positions wrap from 999 to 0, unlike ticket numbers, which wrap to 1.
        nextCallpos = after(ticket, 0);
        setCall(event, true);
        // An unsent announcement still counts the call down above, but followed hears only of
        // those that reached the displays.
        if (event.sent == 1 && isQueue(event.counter))
            followed.announce(ticket, quint8(event.counter), event.ms);
        break;
    case HistoryItem::Kind::Deleted:
        // Comes before the waits() check, which must see a ticket that was put back in its queue.
        deleteCall(ticket);
        followed.disarm(ticket);
        // Called by its number, a ticket may still wait in its queue: then it is not over.
        if (!waits(ticket))
            followed.close(ticket);
        break;
    default:
        break;
    }
}

// Adds, replaces or, with nothing remaining, removes the ticket's call. For a take from queue 2,
// takenFrom starts as 2; an unsent announcement passes noQueue and keeps the 2, while a sent one
// leaves noQueue, so a later deletion no longer puts the ticket back.
void DayReplay::setCall(const HistoryItem &event, bool announced, quint8 takenFrom) {
    if (event.remaining <= 0 || !isQueue(event.counter)) {
        removeCall(event.ticket);
        return;
    }
    // Finds either the ticket's own call or the place to insert it, which keeps pending in ticket
    // order with one call per ticket.
    const auto found = std::find_if(pending.begin(), pending.end(),
                                    [&](const Call &call) { return call.ticket >= event.ticket; });
    Call call{event.ticket, quint8(event.counter), quint8(event.remaining), event.issue, announced,
              takenFrom};
    if (!event.issue.isNull())
        lastCalled.insert(event.ticket, event.issue);
    if (found != pending.end() && found->ticket == event.ticket) {
        // An announcement counts the call down; it stays the ticket that was asked for.
        if (announced && call.issue.isNull())
            call.issue = found->issue;
        // Until one of its announcements went out, a take's call is still the take's,
        // asked again or counted down unsent.
        if (takenFrom == DayQueues::noQueue && !(announced && event.sent == 1))
            call.takenFrom = found->takenFrom;
        *found = call;
    } else {
        pending.insert(found, call);
    }
}

void DayReplay::removeWaiting(quint8 queue, const HistoryItem &event) {
    QList<Waiting> &waiting = queues[queue];
    // By the ticket's identity, else (an event that knows none) by its number, as the
    // live queues go.
    auto found = std::find_if(waiting.begin(), waiting.end(), [&](const Waiting &w) {
        // Without the null check, an event with no identity would match the first waiting ticket
        // that has none either, whatever its number.
        return !event.issue.isNull() && w.issue == event.issue;
    });
    if (found == waiting.end())
        found = std::find_if(waiting.begin(), waiting.end(),
                             [&](const Waiting &w) { return w.ticket == event.ticket; });
    if (found != waiting.end())
        waiting.erase(found);
}

void DayReplay::deleteCall(quint16 ticket) {
    const auto found = std::find_if(pending.cbegin(), pending.cend(),
                                    [ticket](const Call &call) { return call.ticket == ticket; });
    // When that queue is already full the ticket is not put back, and the deletion ends it unless
    // it waits elsewhere.
    if (found != pending.cend() && isQueue(found->takenFrom) &&
        queues[found->takenFrom].size() < Queues::queueSize)
        queues[found->takenFrom].prepend({ticket, found->issue});
    // Last, because removing the call invalidates found.
    removeCall(ticket);
}

bool DayReplay::waits(quint16 ticket) const {
    return std::any_of(queues.cbegin(), queues.cend(), [ticket](const QList<Waiting> &queue) {
        return std::any_of(queue.cbegin(), queue.cend(),
                           [ticket](const Waiting &waiting) { return waiting.ticket == ticket; });
    });
}

void DayReplay::removeCall(quint16 ticket) {
    pending.removeIf([ticket](const Call &call) { return call.ticket == ticket; });
}

// Ask before the take is applied, since afterwards the ticket has left the queue and the latest
// one with its number is returned, which can be another ticket once the numbering has started
// over.
EventId DayReplay::takenIssue(quint16 ticket, quint8 queue) const {
    if (queue < queues.size())
        for (const Waiting &waiting : queues[queue])
            if (waiting.ticket == ticket)
                return waiting.issue;
    return latestIssue(ticket);
}

EventId DayReplay::callIssue(quint16 ticket) const {
    for (const Call &call : pending)
        if (call.ticket == ticket && !call.issue.isNull())
            return call.issue;
    // A repeat asked after the call's announcements were all made.
    return lastCalled.value(ticket);
}

DayQueues DayReplay::queuesToResume() const {
    DayQueues resumed;
    for (size_t queue = 0; queue < queues.size(); ++queue)
        for (const Waiting &waiting : queues[queue])
            resumed.waiting[queue].append(waiting.ticket);
    // A take's call announced only unsent still has its takenFrom, so it is resumed although
    // announced is true.
    for (const Call &call : pending)
        if (!call.announced || isQueue(call.takenFrom))
            resumed.calls.append({call.ticket, call.counter, call.remaining, call.takenFrom});
    resumed.issued = issued;
    resumed.ticketcounter = nextTicket;
    resumed.callpos = nextCallpos;
    return resumed;
}
