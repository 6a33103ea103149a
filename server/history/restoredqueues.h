#pragma once

#include <array>
#include <QList>
#include <QtGlobal>

// What the history holds of the queues of a run that did not end cleanly: enough for the
// next start on the same day to go on where it stopped.
struct RestoredQueues {
    struct Call {
        quint16 ticket = 0;
        quint8 counter = 0;
        quint8 remaining = 0;
    };

    // The waiting tickets of each queue, oldest first.
    std::array<QList<quint16>, 8> waiting;
    // The calls still pending, in ticket-number order.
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
