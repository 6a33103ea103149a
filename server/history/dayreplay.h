// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/core/dayqueues.h"
#include "server/history/historyitem.h"
#include "server/history/todayscalling.h"

#include <array>
#include <QDate>
#include <QHash>
#include <QList>

// The office day as its events leave it, worked out by one set of rules wherever the day
// is needed: the numbering, the waiting tickets of each queue, the pending calls with
// what each has left to announce, the scheduler's position, the day's takes and calls
// as the board and the phone page follow them, and each ticket's identity. The calling
// feeds it every event as it happens; a start feeds it the day's events from the stores
// in their order; both end in the same state. No file, clock or thread: only events in.
class DayReplay {
public:
    struct Waiting {
        quint16 ticket = 0;
        // The ticket's issued event.
        EventId issue;
        bool operator==(const Waiting &) const = default;
    };
    struct Call {
        quint16 ticket = 0;
        quint8 counter = 0;
        quint8 remaining = 0;
        EventId issue;
        // An announcement of it went out since the clerk asked for it: what is left are
        // its repeats.
        bool announced = false;
        // The queue a take's call (or a call by number of a waiting ticket) took its ticket
        // from, while none of its announcements went out to the displays (a later call by
        // number or repeat asked before then keeps it); a deletion then puts the ticket
        // back at that queue's head.
        // DayQueues::noQueue otherwise.
        quint8 takenFrom = DayQueues::noQueue;
        bool operator==(const Call &) const = default;
    };
    static constexpr quint16 highestTicket = 999;

    // The events in the order of their identities.
    static DayReplay of(const QList<HistoryItem> &events);

    // Follows one event. An event of a later office day starts that day empty; an event
    // of an earlier one is not the day's and changes nothing.
    void apply(const HistoryItem &event);

    QDate day() const { return today; }
    quint16 ticketcounter() const { return nextTicket; }
    quint16 callpos() const { return nextCallpos; }
    // The latest event's milliseconds: waits never count from before it.
    qint64 lastMs() const { return latestMs; }
    const std::array<QList<Waiting>, 8> &waiting() const { return queues; }
    // In ticket-number order.
    const QList<Call> &calls() const { return pending; }
    const TodaysCalling &calling() const { return followed; }
    int waitingCount() const;

    // Which ticket a new event concerns, by its identity: the oldest waiting ticket of
    // that number in the queue taken from (a take, a call by number of a waiting one),
    // the latest ticket issued today with that number (any other call by number, a
    // transfer), the ticket whose call is pending (a repeat, an announcement, a
    // deletion). Null when none is known.
    EventId takenIssue(quint16 ticket, quint8 queue) const;
    EventId latestIssue(quint16 ticket) const { return latest.value(ticket); }
    EventId callIssue(quint16 ticket) const;

    // The queues and the numbering for a start that takes the day up again. A call whose
    // first announcement went out before the stop is not repeated after it, where its
    // repeats would come long after newer calls; a take's call none of whose
    // announcements went out to the displays is taken up again.
    DayQueues queuesToResume() const;

private:
    void startDay(QDate day);
    void clearQueues();
    void setCall(const HistoryItem &event, bool announced, quint8 takenFrom = DayQueues::noQueue);
    // A take's call deleted before any of its announcements went out is undone; any other
    // ends its ticket.
    void deleteCall(quint16 ticket);
    void removeCall(quint16 ticket);
    // Takes the event's ticket out of the queue, if it waits there.
    void removeWaiting(quint8 queue, const HistoryItem &event);

    QDate today;
    quint16 nextTicket = 1;
    quint16 nextCallpos = 0;
    qint64 latestMs = 0;
    // Tickets issued so far on the office day, across the operator's new days: each
    // ticket's identity for the phone page counts on from them.
    int issuedToday = 0;
    std::array<QList<Waiting>, 8> queues;
    QList<DayQueues::Issued> issued;
    QList<Call> pending;
    QHash<quint16, EventId> latest;
    QHash<quint16, EventId> lastCalled;
    TodaysCalling followed;
};
