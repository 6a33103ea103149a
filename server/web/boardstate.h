// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/history/todayscalling.h"

#include <array>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTimer>

struct OfficeNames;
class Server;
class TicketFollower;

// What the waiting-room board shows: the last calls the display units got, the newest
// first call on top and each repeat on a row of its own below it, how many customers wait for each
// service and, once the day has shown its pace, about how long a ticket taken now would wait. It
// follows the server's signals and only reads its queues and texts.
class BoardState : public QObject {
    Q_OBJECT
public:
    BoardState(const Server &server, const TicketFollower &tickets, QObject *parent = nullptr);

    static constexpr int shownCalls = 6;
    // How often the estimated waits are worked out again as time passes.
    static constexpr int estimateRefreshMs = 20000;

    using Call = TodaysCalling::Announcement;
    // The newest first call on top, then the others, newest first; a repeat never takes
    // the top: it comes right under it, and the older rows of its call go. A repeat's row
    // goes when its counter calls another ticket.
    const QList<Call> &calls() const { return lastCalls; }
    quint16 waiting(int service) const { return waitingCounts[service]; }
    // Calls sent to the units today, repeats included.
    quint64 callCount() const { return sentCalls; }
    // The estimated wait in minutes of a ticket issued now; -1 while there is none.
    int estimate(int service) const { return estimates[service]; }

    // The whole board as one JSON object for the page, with the names of `names`: the
    // office name, the calls with their counter's label ("3. pult"), whether each is a
    // repeat and when it went out ("at", the office clock's milliseconds), the waiting count
    // of each service that has a ticket text or waiting customers, with its "estimate" in
    // minutes when it has one, and the call count.
    QByteArray json(const OfficeNames &names) const;

public Q_SLOTS:
    void addCall(const TodaysCalling::Announcement &call);
    void clearCalls();
    // Reads the waiting counts and works out the estimates again; tells `changed` only
    // when one differs.
    void refreshWaiting();

Q_SIGNALS:
    void changed();

private:
    const Server &server;
    const TicketFollower &tickets;
    QList<Call> lastCalls;
    quint64 sentCalls = 0;
    std::array<quint16, 8> waitingCounts{};
    std::array<int, 8> estimates{};
    QTimer estimateTimer;
};
