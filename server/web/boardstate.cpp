// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/web/boardstate.h"

#include "server/core/officenames.h"
#include "server/server.h"
#include "server/web/counterlabel.h"
#include "server/web/ticketfollower.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// Keeps a snapshot of the board and tells `changed` when it moves. Calls arrive through addCall(),
// while waiting counts and estimates are read afresh by refreshWaiting() on the server's signals
// and on a timer. json() renders the stored snapshot without touching the queues, so the
// constructor ends with a refresh to give the first reader real counts.
BoardState::BoardState(const Server &server, const TicketFollower &tickets, QObject *parent)
    : QObject(parent), server(server), tickets(tickets) {
    connect(&server, &Server::displayCallSent, this, &BoardState::addCall);
    connect(&server.cycle, &CommCycle::ticketIssued, this, &BoardState::refreshWaiting);
    connect(&server.queues, &Queues::callTaken, this, &BoardState::refreshWaiting);
    connect(&server, &Server::newDayStarted, this, &BoardState::refreshWaiting);
    // The clerk's remaining time shrinks as time passes, without any event.
    estimateTimer.setInterval(estimateRefreshMs);
    connect(&estimateTimer, &QTimer::timeout, this, &BoardState::refreshWaiting);
    estimateTimer.start();
    // One place more than is shown, as addCall() prepends before it drops the oldest.
    lastCalls.reserve(shownCalls + 1);
    refreshWaiting();
}

void BoardState::addCall(quint16 ticket, quint8 counter) {
    const Call call{ticket, counter};
    // Ticket and counter must both match: ticket 12 called to another counter keeps its earlier
    // row and gets a new one.
    lastCalls.removeOne(call);
    lastCalls.prepend(call);
    ++sentCalls;
    if (lastCalls.size() > shownCalls)
        lastCalls.removeLast();
    Q_EMIT changed();
}

void BoardState::refreshWaiting() {
    std::array<quint16, 8> counts{};
    std::array<int, 8> minutes{};
    const qint64 now = tickets.nowMs();
    for (quint8 service = 0; service < counts.size(); ++service) {
        // The waiting count is the upper half of the status word: 0x00050002 gives 5.
        counts[service] = quint16(server.queues.getfifostatus(service) >> 16);
        // No estimate is stored as 0, which json() leaves out of the row.
        minutes[service] = tickets.pace(service).waitMinutes(counts[service], now).value_or(0);
    }
    if (counts == waitingCounts && minutes == estimates)
        return;
    waitingCounts = counts;
    estimates = minutes;
    Q_EMIT changed();
}

QByteArray BoardState::json(const OfficeNames &names) const {
    QJsonArray calls;
    for (const Call &call : lastCalls)
        calls.append(QJsonObject{{QStringLiteral("ticket"), call.ticket},
                                 {QStringLiteral("counter"), call.counter + 1},
                                 {QStringLiteral("label"), counterLabel(call.counter)}});
    QJsonArray services;
    for (int service = 0; service < int(waitingCounts.size()); ++service) {
        const QString &name = names.services.at(service);
        if (name.isEmpty() && waitingCounts[service] == 0)
            continue;
        // Numbered from 1, unlike the array index; the page shows this number when the name is
        // empty.
        QJsonObject row{{QStringLiteral("service"), service + 1},
                        {QStringLiteral("name"), name},
                        {QStringLiteral("waiting"), waitingCounts[service]}};
        if (estimates[service] > 0)
            row.insert(QStringLiteral("estimate"), estimates[service]);
        services.append(row);
    }
    // The count is cast because QJsonValue takes no unsigned 64-bit integer.
    const QJsonObject board{{QStringLiteral("office"), names.office},
                            {QStringLiteral("calls"), calls},
                            {QStringLiteral("services"), services},
                            {QStringLiteral("callCount"), qint64(sentCalls)}};
    return QJsonDocument(board).toJson(QJsonDocument::Compact);
}
