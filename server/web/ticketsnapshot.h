// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/history/restoredqueues.h"
#include "server/web/waitestimate.h"

#include <array>
#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>

struct OfficeNames;

// What the phone page of a ticket needs, as the calling last handed it over: every
// queue's waiting tickets in order, today's called tickets and each queue's pace. A
// plain value of shared containers, cheap to copy to the web thread, which works out
// the ticket's place and wait at the moment it is asked.
struct TicketSnapshot {
    std::array<QList<quint16>, 8> waiting;
    QHash<quint16, TodaysCalling::Called> called;
    std::array<ServicePace, 8> paces{};
    // The office clock when the snapshot was made, and the time since then.
    qint64 madeMs = 0;
    QElapsedTimer sinceMade;

    qint64 nowMs() const { return madeMs + (sinceMade.isValid() ? sinceMade.elapsed() : 0); }
};

// The ticket's state as the phone page shows it, as compact JSON:
//   {"ticket":17,"state":"waiting","service":3,"name":"Pénztár","ahead":2,"estimate":6}
//   {"ticket":17,"state":"called","service":3,"name":"Pénztár","counter":3,"label":"3. pult"}
//   {"ticket":17,"state":"unknown"}
// "estimate" (whole minutes) only when there is one; only numbers and the service's name.
QByteArray ticketJson(const TicketSnapshot &snapshot, quint16 ticket, const OfficeNames &names,
                      qint64 nowMs);
