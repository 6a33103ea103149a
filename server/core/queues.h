// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/core/counterrouting.h"

#include <array>
#include <cstdint>
#include <functional>
#include <QObject>
#include <utility>

class ServerSettings;
struct DayQueues;

// The ticket counter, the eight waiting queues (one per printer button and counter) and
// the call table of tickets being called. All storage is fixed and allocated once.
//
// Tickets are numbered 1 to 999; the number after 999 is 1 again, so every ticket can be
// armed in the call table and no queue can be stuck behind an unarmable number.
//
// A counter takes its customers from the services its routing names: the ticket that
// waited longest among them, except that a priority service's tickets go first while no
// other ticket of the counter has waited the routing's priority limit.
class Queues : public QObject {
    Q_OBJECT
public:
    explicit Queues(const ServerSettings &settings, QObject *parent = nullptr);

    static constexpr int queueCount = 8;
    static constexpr int queueSize = 1000;
    static constexpr int callTableSize = 1000;
    static constexpr quint16 highestTicket = 999;
    static constexpr quint8 freeEntry = 255;
    static constexpr quint16 noTicket = 0xFFFF;

    // The time tickets are issued and taken at, in milliseconds.
    std::function<qint64()> clockMs;

    // Which services each counter serves; every counter its own until set.
    void setRouting(const CounterRouting &routing) { counterRouting = routing; }
    const CounterRouting &routing() const { return counterRouting; }

    struct CallEntry {
        quint8 counter = freeEntry;
        quint8 remaining = 0;
        // The call was announced since it was armed: what is left are its repeats.
        bool announced = false;
        // When it was asked for, counted in arms since the numbering started: an earlier
        // call has a smaller number.
        quint32 asked = 0;
        // The queue its ticket was taken from (by a take, or by a call by number of a
        // waiting ticket), while none of its announcements went out to the displays:
        // deleted now, the call is undone and the ticket waits at the head of that queue
        // again. freeEntry for a call by number of a ticket that waited nowhere, and once
        // one went out.
        quint8 takenFrom = freeEntry;
    };

    // Empties every queue, frees every call entry and restarts the numbering at 1.
    void reset();
    // Puts back the waiting tickets, the pending calls and the numbering of a run that
    // stopped uncleanly, in place of whatever was there.
    void restore(const DayQueues &restored);

    // Issues the next ticket into queue n. High half: tickets already waiting ahead of
    // it; low half: its number, or 0xFFFF when the queue is full.
    quint32 setinfifo(quint8 n);
    // Counter n takes its next customer (nextQueueFor) and arms the call for itself.
    void getfromfifo(quint8 n);
    // High half: tickets waiting in queue n; low half: the oldest one, or 0xFFFF when none
    // waits.
    quint32 getfifostatus(quint8 n) const;
    // The same for counter n: the tickets waiting in all of its services, and the one its
    // next take would call.
    quint32 counterStatus(quint8 n) const;
    // The queue counter n's next take comes from, freeEntry when none of its services has
    // a ticket waiting.
    quint8 nextQueueFor(quint8 n) const;

    // The ticket at `place` in queue n (0: the oldest), for places below the waiting
    // count; noTicket beyond it.
    quint16 waitingTicket(quint8 n, quint16 place) const;
    // The queue the ticket waits in, or freeEntry.
    quint8 queueOf(quint16 ticket) const { return placeOf(ticket).first; }
    // A waiting ticket's place in the day's issue order and when it was issued, as the
    // choice of a counter's next ticket sees it.
    CounterRouting::Head headOf(quint16 ticket) const {
        return ticket < callTableSize ? CounterRouting::Head{issueOrder[ticket], issuedMs[ticket]}
                                      : CounterRouting::Head{};
    }

    quint16 ticketcounter() const { return nextTicket; }

    // The call table covers tickets 0 to 999; other numbers are ignored.
    CallEntry callEntry(quint16 ticket) const;
    // Arms (or re-arms) the call of a ticket for a counter with the set repeat count, as
    // asked for after every call armed before. A take's call asked again before any of
    // its announcements went out stays a take's.
    void armCall(quint16 ticket, quint8 counter);
    // A call by number: a ticket waiting in a queue leaves it (so no take calls it
    // again, and deleting the call before it went out puts it back); any other number is
    // called as it is. Returns the queue it left, or freeEntry.
    quint8 callNumber(quint16 ticket, quint8 counter);
    // The customer is sent on to `queue`: the ticket's pending call ends and it waits at
    // the head of that queue with its number and age. False, changing nothing, for a
    // ticket not issued today, a queue outside 0 to 7 or a full queue.
    bool transfer(quint16 ticket, quint8 queue);
    void freeCall(quint16 ticket);
    // The clerk deleted the call: a take's call none of whose announcements went out is
    // undone (its ticket waits at the head of its queue again, unless that queue is full);
    // any other call ends its ticket.
    void deleteCall(quint16 ticket);
    // One announcement of a pending call was made (`sent`: it went out to the displays):
    // counts it off, marks the rest as repeats and frees the entry after its last one.
    void countDownCall(quint16 ticket, bool sent = true);

Q_SIGNALS:
    // A ticket was taken for a counter: its call should go out soon.
    void callTaken(quint16 ticket, quint8 counter);

private:
    struct QueueIndices {
        quint16 write = 0;
        quint16 read = 0;
        quint16 count = 0;
    };

    // Takes the ticket out of whichever queue holds it; the queue, or freeEntry.
    quint8 takeOutOfQueue(quint16 ticket);
    // The queue and place that hold the ticket; queue freeEntry when none does.
    std::pair<quint8, quint16> placeOf(quint16 ticket) const;
    void putAtHead(quint8 n, quint16 ticket);
    qint64 now() const;

    const ServerSettings &settings;
    CounterRouting counterRouting;
    quint16 nextTicket = 1;
    // Per ticket number, of its latest issue today: when, and its place in the day's order
    // (0: not issued today).
    std::array<qint64, callTableSize> issuedMs{};
    std::array<quint32, callTableSize> issueOrder{};
    quint32 issues = 0;
    std::array<QueueIndices, queueCount> indices{};
    std::array<std::array<quint16, queueSize>, queueCount> rings{};
    std::array<CallEntry, callTableSize> calltable{};
    quint32 arms = 0;
};
