// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/history/todayscalling.h"

#include <array>
#include <QHash>
#include <QList>
#include <QtGlobal>

// What the history holds of today's queues: enough for a start later the same day, after
// an orderly stop as after a crash, to go on where the office stopped.
struct RestoredQueues {
    struct Call {
        quint16 ticket = 0;
        quint8 counter = 0;
        quint8 remaining = 0;
        // The row of the ticket's issued event, 0 when none is known.
        qint64 issue = 0;
    };

    // The waiting tickets of each queue, oldest first, and the rows of their issued
    // events, in the same order.
    std::array<QList<quint16>, 8> waiting;
    std::array<QList<qint64>, 8> waitingIssues;
    // The calls still pending, in ticket-number order.
    QList<Call> calls;
    // Today's latest issued event of each ticket number.
    QHash<quint16, qint64> latestIssue;
    // The number the next ticket gets.
    quint16 ticketcounter = 1;
    // Where the call scheduler's next search starts.
    quint16 callpos = 0;
    // The latest event's milliseconds: waits never count from before it.
    qint64 lastMs = 0;
    // The day's takes and calls, for the estimated waits and the phone page.
    TodaysCalling calling;
    // Whether the run before stopped in an orderly way.
    bool orderlyStop = false;

    int waitingCount() const {
        int count = 0;
        for (const QList<quint16> &queue : waiting)
            count += int(queue.size());
        return count;
    }
};
