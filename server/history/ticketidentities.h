// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <deque>
#include <QtGlobal>

struct RestoredQueues;

// Which ticket an event concerns, by the ticket's identity (its issued event), never by
// its number alone: numbers come round again after 999 and every day. It follows the
// queues and the call table as the events pass, in memory on the calling's thread, so
// linking an event costs no look-up in the file. New issued events get provisional ids
// (below zero) that the writer turns into the rows' ids.
class TicketIdentities {
public:
    // A ticket was issued into the queue; returns its new identity.
    qint64 issued(quint16 ticket, quint8 queue);
    // The counter took the ticket from its queue (the oldest one, as a rule).
    qint64 taken(quint16 ticket, quint8 queue);
    // A call by number concerns the latest ticket issued with that number.
    qint64 called(quint16 ticket);
    // A repetition, an announcement or a deletion concerns the ticket whose call is armed
    // under that number.
    qint64 ofCall(quint16 ticket) const;

    // A provisional id for a record of another kind (a run), from the same series.
    qint64 provisional() { return nextProvisional--; }

    void restore(const RestoredQueues &restored);
    void reset();

private:
    static constexpr int numbers = 1000;

    struct Waiting {
        quint16 ticket;
        qint64 identity;
    };
    std::array<std::deque<Waiting>, 8> waiting;
    std::array<qint64, numbers> call{};
    std::array<qint64, numbers> latest{};
    qint64 nextProvisional = -1;
};
