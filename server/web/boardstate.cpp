// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/web/boardstate.h"

#include "server/core/officenames.h"
#include "server/server.h"
#include "server/web/counterlabel.h"
#include "server/web/ticketfollower.h"

#include <algorithm>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

BoardState::BoardState(const Server &server, const TicketFollower &tickets, QObject *parent)
    : QObject(parent), server(server), tickets(tickets) {
    lastCalls.reserve(shownCalls + 1);
    // The calls of today before a restart are on the board again.
    for (const Call &call : tickets.today().announcements)
        addCall(call);
    connect(&tickets, &TicketFollower::announced, this, &BoardState::addCall);
    connect(&server, &Server::newDayStarted, this, &BoardState::clearCalls);
    connect(&server.cycle, &CommCycle::ticketIssued, this, &BoardState::refreshWaiting);
    connect(&server.queues, &Queues::callTaken, this, &BoardState::refreshWaiting);
    // A call by number takes its ticket out of its queue; a transfer puts one into another.
    connect(&server.terminals, &TerminalService::callCommanded, this, &BoardState::refreshWaiting);
    connect(&server, &Server::newDayStarted, this, &BoardState::refreshWaiting);
    // Who serves which service is on the board as soon as the office saves it.
    connect(&server.counters, &CounterServices::routingChanged, this, &BoardState::changed);
    // The clerk's remaining time shrinks as time passes, without any event.
    estimateTimer.setInterval(estimateRefreshMs);
    connect(&estimateTimer, &QTimer::timeout, this, &BoardState::refreshWaiting);
    estimateTimer.start();
    refreshWaiting();
}

void BoardState::addCall(const Call &call) {
    const auto sameCall = [&call](const Call &row) {
        return row.ticket == call.ticket && row.counter == call.counter;
    };
    // A repeat goes under the newest first call, which keeps its place on top.
    const qsizetype place = call.repeat && !lastCalls.isEmpty() && !lastCalls.first().repeat;
    lastCalls.erase(std::remove_if(lastCalls.begin() + place, lastCalls.end(), sameCall),
                    lastCalls.end());
    // A repeat is shown only while it is its counter's latest call: another ticket called
    // there takes its row away.
    if (!call.repeat)
        lastCalls.removeIf([&call](const Call &row) {
            return row.repeat && row.counter == call.counter && row.ticket != call.ticket;
        });
    lastCalls.insert(place, call);
    ++sentCalls;
    if (lastCalls.size() > shownCalls)
        lastCalls.removeLast();
    Q_EMIT changed();
}

void BoardState::clearCalls() {
    lastCalls.clear();
    sentCalls = 0;
    Q_EMIT changed();
}

void BoardState::refreshWaiting() {
    std::array<quint16, 8> counts{};
    std::array<int, 8> minutes{};
    minutes.fill(-1);
    const TicketSnapshot now = tickets.snapshot();
    for (quint8 service = 0; service < counts.size(); ++service) {
        counts[service] = quint16(now.waitingIn(service));
        minutes[service] = now.waitMinutes(service, 0, now.madeMs).value_or(-1);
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
                                 {QStringLiteral("label"), counterLabel(call.counter)},
                                 {QStringLiteral("repeat"), call.repeat},
                                 {QStringLiteral("at"), call.ms}});
    QJsonArray services;
    for (int service = 0; service < int(waitingCounts.size()); ++service) {
        const QString &name = names.services.at(service);
        if (name.isEmpty() && waitingCounts[service] == 0)
            continue;
        // The counters that serve it, by their numbers.
        QJsonArray counters;
        for (quint8 counter = 0; counter < Queues::queueCount; ++counter)
            if (server.queues.routing().serves(counter, quint8(service)))
                counters.append(counter + 1);
        QJsonObject row{{QStringLiteral("service"), service + 1},
                        {QStringLiteral("name"), name},
                        {QStringLiteral("waiting"), waitingCounts[service]},
                        {QStringLiteral("counters"), counters}};
        if (estimates[service] >= 0)
            row.insert(QStringLiteral("estimate"), estimates[service]);
        services.append(row);
    }
    const QJsonObject board{{QStringLiteral("office"), names.office},
                            {QStringLiteral("calls"), calls},
                            {QStringLiteral("services"), services},
                            {QStringLiteral("callCount"), qint64(sentCalls)}};
    return QJsonDocument(board).toJson(QJsonDocument::Compact);
}
