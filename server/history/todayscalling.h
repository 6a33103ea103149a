// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QtGlobal>

// What today's calling has done so far, as the web pages follow it: each take of a
// queue by its counter, the calls that went out to the display units and the tickets they
// called. A ticket counts as called only once its call went out: a clerk's command that
// the units never announced (a call deleted in time) leaves no trace here. The day's
// replay builds it, live and at start-up alike.
struct TodaysCalling {
    struct Take {
        qint64 ms = 0;
        quint8 queue = 0;
        // Tickets still waiting in the queue after the take.
        quint16 waitingAfter = 0;
        quint8 counter = 0;
        quint16 ticket = 0;
        // When the ticket taken was issued (or sent on to the queue).
        qint64 issuedMs = 0;
    };
    // A ticket issued into a queue.
    struct Issue {
        qint64 ms = 0;
        quint8 queue = 0;
    };
    struct Called {
        quint8 counter = 0;
        // The queue the ticket was issued into; noService when it was not issued today.
        quint8 service = noService;
        // How many times a clerk's take, call or repeat of it went out (1 for the first
        // call); the units' own repetitions of one call count once.
        quint16 rounds = 0;
        bool operator==(const Called &) const = default;
    };
    // One call as it went out to the display units.
    struct Announcement {
        quint16 ticket = 0;
        quint8 counter = 0;
        qint64 ms = 0;
        // The ticket was already called to this counter: the units say it again.
        bool repeat = false;
        bool operator==(const Announcement &) const = default;
    };
    static constexpr quint8 noService = 0xFF;
    // The latest calls kept for the board.
    static constexpr int keptAnnouncements = 16;

    // In the order they happened.
    QList<Take> takes;
    QList<Issue> issues;
    // When each ticket number was last issued today, or sent on to another queue.
    QHash<quint16, qint64> issuedAtMs;
    // Each ticket number's latest call that went out since the number was last issued; a
    // number issued again is waiting, not called.
    QHash<quint16, Called> called;
    // The latest calls that went out, oldest first.
    QList<Announcement> announcements;
    // Tickets whose call a clerk made and the units have not announced yet.
    QSet<quint16> armed;
    // Tickets called since they were issued whose call a clerk then deleted: the clerk
    // closed them. Called again, a ticket is called, not closed.
    QSet<quint16> closed;
    // The queue each ticket number was last issued into today, or sent on to since.
    QHash<quint16, quint8> issuedInto;
    // Each ticket number's latest ticket today by its identity: the day and its place in
    // the day's tickets ("20260305-42"), so that a number that comes round, or the same
    // number on another day, is another ticket.
    QHash<quint16, QString> identities;

    // The ticket was issued into `queue` at `ms` and is known by `identity`: whatever its
    // number meant before is gone.
    void issue(quint16 ticket, quint8 queue, const QString &identity, qint64 ms);
    // A clerk took, called or repeated the ticket: its call waits for the units.
    void arm(quint16 ticket) { armed.insert(ticket); }
    // The clerk deleted the call before the units announced it.
    void disarm(quint16 ticket) { armed.remove(ticket); }
    // The customer was sent on to `queue` at `ms`: he waits there again, with the same
    // identity.
    void transfer(quint16 ticket, quint8 queue, qint64 ms);
    // A counter took the ticket from `queue` at `ms`, and `waitingAfter` still waited there.
    void take(quint16 ticket, quint8 counter, quint8 queue, qint64 ms, quint16 waitingAfter);
    // The clerk deleted the call of a called ticket that waits nowhere: it ends there.
    void close(quint16 ticket);
    // The call went out to the display units at `ms`.
    Announcement announce(quint16 ticket, quint8 counter, qint64 ms);
    // The queue of a ticket issued today, or noService.
    quint8 serviceOf(quint16 ticket) const { return issuedInto.value(ticket, noService); }
};
