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
        // The queue a take's call, none of whose announcements went out, took its ticket
        // from; noQueue for a call by number.
        quint8 takenFrom = noQueue;
        bool operator==(const Call &) const = default;
    };

    // The waiting tickets of each queue, oldest first.
    std::array<QList<quint16>, 8> waiting;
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
