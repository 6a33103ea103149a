// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/history/ticketidentities.h"

#include "server/history/restoredqueues.h"

#include <algorithm>

// Links each ticket event to the issue it belongs to by mirroring the queues and the call table.
// An issue adds a new id to its queue's list and makes it the number's latest; a take moves the id
// from the list to the number's call slot, and later events of that call read the slot. Numbers
// from 1000 up have no slot, so looking them up gives 0.
qint64 TicketIdentities::issued(quint16 ticket, quint8 queue) {
    const qint64 identity = provisional();
    if (queue < waiting.size())
        waiting[queue].push_back({ticket, identity});
    if (ticket < numbers)
        latest[ticket] = identity;
    return identity;
}

qint64 TicketIdentities::taken(quint16 ticket, quint8 queue) {
    if (ticket >= numbers)
        return 0;
    // The latest issue stands in when the queue's list doesn't hold the ticket.
    call[ticket] = latest[ticket];
    if (queue < waiting.size()) {
        auto &tickets = waiting[queue];
        // The search starts at the front, so of two waiting tickets with the same number the older
        // one is taken.
        const auto found = std::find_if(tickets.begin(), tickets.end(),
                                        [ticket](const Waiting &w) { return w.ticket == ticket; });
        if (found != tickets.end()) {
            call[ticket] = found->identity;
            tickets.erase(found);
        }
    }
    return call[ticket];
}

qint64 TicketIdentities::called(quint16 ticket) {
    if (ticket >= numbers)
        return 0;
    call[ticket] = latest[ticket];
    return call[ticket];
}

qint64 TicketIdentities::ofCall(quint16 ticket) const {
    return ticket < numbers ? call[ticket] : 0;
}

void TicketIdentities::restore(const RestoredQueues &restored) {
    reset();
    // A waiting ticket without a recorded issue gets identity 0, the default of value().
    for (size_t queue = 0; queue < waiting.size(); ++queue)
        for (qsizetype i = 0; i < restored.waiting[queue].size(); ++i)
            waiting[queue].push_back(
                {restored.waiting[queue][i], restored.waitingIssues[queue].value(i)});
    for (auto it = restored.latestIssue.begin(); it != restored.latestIssue.end(); ++it)
        if (it.key() < numbers)
            latest[it.key()] = it.value();
    for (const RestoredQueues::Call &restoredCall : restored.calls)
        if (restoredCall.ticket < numbers)
            call[restoredCall.ticket] = restoredCall.issue;
}

// The provisional series runs on across a reset, so an id handed out before it is not used again
// for another record.
void TicketIdentities::reset() {
    for (auto &queue : waiting)
        queue.clear();
    call.fill(0);
    latest.fill(0);
}
