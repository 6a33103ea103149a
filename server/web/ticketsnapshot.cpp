// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/web/ticketsnapshot.h"

#include "server/core/officenames.h"
#include "server/web/counterlabel.h"

#include <algorithm>
#include <cmath>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
// Answers what a phone asks about its ticket from a snapshot alone: the place comes from counting
// through the waiting list, the wait from playing the office's day on, and ticketJson() puts both
// into the reply. Played waits are kept for a while in a store shared by the snapshot's copies,
// under its mutex. A service index must be below serviceCount before its name is looked up, and is
// shown counted from one.
void addService(QJsonObject &status, int service, const OfficeNames &names) {
    status.insert(QStringLiteral("service"), service + 1);
    status.insert(QStringLiteral("name"), names.services[size_t(service)]);
}
} // namespace

std::optional<TicketSnapshot::Place> TicketSnapshot::placeOf(quint16 ticket) const {
    // Each queue's tickets stand in the list in the order the queue gives them out (a
    // customer sent on stands first, whenever he came).
    std::array<int, serviceCount> before{};
    for (const OfficeNow::Waiting &waits : office.waiting) {
        // A queue outside the range would index past the end of `before`.
        if (waits.queue >= serviceCount)
            continue;
        // With tickets 5 and 7 in queue 0 and 12 in queue 1, ticket 7 has one ahead and 12 none:
        // other queues do not count.
        if (waits.ticket == ticket)
            return Place{waits.queue, before[waits.queue]};
        ++before[waits.queue];
    }
    return std::nullopt;
}

int TicketSnapshot::waitingIn(quint8 queue) const {
    return int(
        std::count_if(office.waiting.cbegin(), office.waiting.cend(),
                      [queue](const OfficeNow::Waiting &waits) { return waits.queue == queue; }));
}

std::optional<int> TicketSnapshot::waitMinutes(quint8 queue, quint16 ticket, qint64 nowMs) const {
    // Held while the wait is played too, so a second request for the same ticket waits and finds
    // the result instead of playing it again.
    const std::lock_guard lock(kept->mutex);
    // The ticket fills the lower 16 bits, so no two pairs share a key: queue 2, ticket 17 gives
    // 131089.
    const auto key = (quint32(queue) << 16) | ticket;
    // A result from a later moment than `nowMs` is not reused, nor is one exactly waitKeptMs old.
    if (const auto found = kept->waits.constFind(key);
        found != kept->waits.cend() && nowMs >= found->atMs && nowMs - found->atMs < waitKeptMs)
        return found->minutes;
    const std::optional<int> minutes = playedWaitMinutes(queue, ticket, nowMs);
    // An empty result is kept as well, so a queue without a forecast is not played at every
    // request.
    kept->waits.insert(key, {nowMs, minutes});
    return minutes;
}

std::optional<int> TicketSnapshot::playedWaitMinutes(quint8 queue, quint16 ticket,
                                                     qint64 nowMs) const {
    OfficeNow now = office;
    // The forecast never starts before the moment the office was recorded.
    now.nowMs = std::max(office.nowMs, nowMs);
    quint32 order = 0; // none: a new ticket
    // A ticket that is not waiting in this very queue keeps order 0 and is forecast like a new
    // one.
    for (const OfficeNow::Waiting &waits : office.waiting)
        if (ticket != 0 && waits.ticket == ticket && waits.queue == queue)
            order = waits.head.order;
    // The last argument depends only on the ticket and queue, so it stays the same from one
    // request to the next.
    const std::optional<qint64> wait =
        OfficeForecast(now, pace).medianWaitMs(queue, order, plays, quint32(ticket) + queue);
    if (!wait)
        return std::nullopt;
    // Half a minute rounds up: 29999 ms gives 0, 30000 ms gives 1.
    return int(std::lround(double(*wait) / 60000));
}

// The first state that fits wins, in the order expired, called or closed, waiting, taken, unknown,
// so a ticket among the called ones is never looked up in the waiting list.
QByteArray ticketJson(const TicketSnapshot &snapshot, quint16 ticket, const QString &identity,
                      const OfficeNames &names, qint64 nowMs) {
    QJsonObject status{{QStringLiteral("ticket"), ticket}};
    const TodaysCalling &calling = snapshot.calling;
    // Empty when the number has no identity today; any identity asked for then differs from it and
    // is expired.
    const QString latest = calling.identities.value(ticket);
    if (!identity.isEmpty() && identity != latest) {
        status.insert(QStringLiteral("state"), QStringLiteral("expired"));
        return QJsonDocument(status).toJson(QJsonDocument::Compact);
    }
    if (!latest.isEmpty())
        status.insert(QStringLiteral("id"), latest);
    if (const auto called = calling.called.constFind(ticket); called != calling.called.cend()) {
        const bool closed = calling.closed.contains(ticket);
        status.insert(QStringLiteral("state"),
                      closed ? QStringLiteral("closed") : QStringLiteral("called"));
        // Without a valid service the reply still goes out, only lacking its number and name.
        if (called->service < TicketSnapshot::serviceCount)
            addService(status, called->service, names);
        if (closed)
            return QJsonDocument(status).toJson(QJsonDocument::Compact);
        // Counters count from zero inside and from one in the reply, while counterLabel() is given
        // the zero-based one.
        status.insert(QStringLiteral("counter"), called->counter + 1);
        status.insert(QStringLiteral("label"), counterLabel(called->counter));
        status.insert(QStringLiteral("rounds"), called->rounds);
        return QJsonDocument(status).toJson(QJsonDocument::Compact);
    }
    if (const std::optional<TicketSnapshot::Place> place = snapshot.placeOf(ticket)) {
        status.insert(QStringLiteral("state"), QStringLiteral("waiting"));
        addService(status, place->queue, names);
        status.insert(QStringLiteral("ahead"), place->ahead);
        if (const std::optional<int> minutes = snapshot.waitMinutes(place->queue, ticket, nowMs))
            status.insert(QStringLiteral("estimate"), *minutes);
        return QJsonDocument(status).toJson(QJsonDocument::Compact);
    }
    if (calling.armed.contains(ticket)) {
        // Taken by a clerk; the display units have not called it yet, but will within a
        // run or two: the clerk waits for this customer.
        status.insert(QStringLiteral("state"), QStringLiteral("waiting"));
        if (const quint8 service = calling.serviceOf(ticket);
            service < TicketSnapshot::serviceCount)
            addService(status, service, names);
        status.insert(QStringLiteral("ahead"), 0);
        status.insert(QStringLiteral("estimate"), 0);
        return QJsonDocument(status).toJson(QJsonDocument::Compact);
    }
    // An "id" may still stand beside this state, as it was added before the state was chosen.
    status.insert(QStringLiteral("state"), QStringLiteral("unknown"));
    return QJsonDocument(status).toJson(QJsonDocument::Compact);
}
