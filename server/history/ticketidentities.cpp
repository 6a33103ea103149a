#include "server/history/ticketidentities.h"

#include "server/history/restoredqueues.h"

qint64 TicketIdentities::issued(quint16 ticket, quint8 queue) {
    const qint64 identity = provisional();
    if (queue < waiting.size())
        waiting[queue].push_back(identity);
    if (ticket < numbers)
        latest[ticket] = identity;
    return identity;
}

qint64 TicketIdentities::taken(quint16 ticket, quint8 queue) {
    qint64 identity = 0;
    if (queue < waiting.size() && !waiting[queue].empty()) {
        identity = waiting[queue].front();
        waiting[queue].pop_front();
    }
    if (ticket < numbers)
        call[ticket] = identity;
    return identity;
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
    for (size_t queue = 0; queue < waiting.size(); ++queue)
        waiting[queue].assign(restored.waitingIssues[queue].begin(),
                              restored.waitingIssues[queue].end());
    for (auto it = restored.latestIssue.begin(); it != restored.latestIssue.end(); ++it)
        if (it.key() < numbers)
            latest[it.key()] = it.value();
    for (const RestoredQueues::Call &restoredCall : restored.calls)
        if (restoredCall.ticket < numbers)
            call[restoredCall.ticket] = restoredCall.issue;
}

void TicketIdentities::reset() {
    for (auto &queue : waiting)
        queue.clear();
    call.fill(0);
    latest.fill(0);
}
