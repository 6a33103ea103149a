// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <QList>
#include <QtGlobal>

// The queues, the pending calls, the numbering and the scheduler's position as a start
// takes them up later the same day.
struct DayQueues {
    static constexpr quint8 noQueue = 0xFF;
    struct Call {
        quint16 ticket = 0;
        quint8 counter = 0;
        quint8 remaining = 0;
        // The queue a take's call (or a call by number of a waiting ticket), none of whose
        // announcements went out, took its ticket from; noQueue for a call by number of a
        // ticket that waited nowhere.
        quint8 takenFrom = noQueue;
        bool operator==(const Call &) const = default;
    };

    // A ticket issued today: its number and when it was issued.
    struct Issued {
        quint16 ticket = 0;
        qint64 ms = 0;
        bool operator==(const Issued &) const = default;
    };

    // The waiting tickets of each queue, oldest first (a customer sent on from another
    // service at the head).
    std::array<QList<quint16>, 8> waiting;
    // Every ticket issued today, in the order they were issued: a counter serving several
    // services takes the one that waited longest, and a customer sent on keeps his age.
    QList<Issued> issued;
    // In ticket-number order.
    QList<Call> calls;
    // The number the next ticket gets.
    quint16 ticketcounter = 1;
    // Where the call scheduler's next search starts.
    quint16 callpos = 0;

    int waitingCount() const {
        int count = 0;
        for (const QList<quint16> &queue : waiting)
            count += int(queue.size());
        return count;
    }
};
