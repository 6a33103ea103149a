// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/history/todayscalling.h"
#include "server/web/officeforecast.h"

#include <array>
#include <memory>
#include <mutex>
#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>

struct OfficeNames;

// What the phone page of a ticket needs, as the calling last handed it over: today's
// calls, and the office as the forecast of the waits sees it (every waiting ticket in
// its queue's order among them) with the pace today has shown. A plain value of shared containers,
// cheap to copy to the web thread, which works out the ticket's place and wait at the moment it is
// asked.
struct TicketSnapshot {
    // The office's day played on this many times for each wait, and how long a wait
    // worked out is given again: a phone asks every 1.5 s, and the whole minutes it shows
    // hardly move in a few seconds.
    static constexpr int plays = 500;
    static constexpr qint64 waitKeptMs = 10000;
    static constexpr int serviceCount = OfficeNow::counterCount;

    TodaysCalling calling;
    OfficeNow office;
    OfficePace pace;
    // The office clock when the snapshot was made, and the time since then.
    qint64 madeMs = 0;
    QElapsedTimer sinceMade;

    qint64 nowMs() const { return madeMs + (sinceMade.isValid() ? sinceMade.elapsed() : 0); }
    // Where a waiting ticket stands: its queue and how many of that queue wait before it.
    struct Place {
        quint8 queue = 0;
        int ahead = 0;
    };
    std::optional<Place> placeOf(quint16 ticket) const;
    int waitingIn(quint8 queue) const;
    // The wait at `nowMs` of the waiting ticket, or of a new one at the end of `queue`
    // (ticket 0), in whole minutes, rounded from the median of the plays: what a wait is
    // as likely to fall short of as to pass. 0 is under half a minute (a ticket about to
    // be called), which the pages show as "1 percen belül". Nothing when no clerk serves
    // the queue or the office has no pace yet.
    std::optional<int> waitMinutes(quint8 queue, quint16 ticket, qint64 nowMs) const;

private:
    struct KeptWait {
        qint64 atMs = 0;
        std::optional<int> minutes;
    };
    // Shared by the copies of one snapshot, the web thread's among them.
    struct KeptWaits {
        std::mutex mutex;
        QHash<quint32, KeptWait> waits;
    };
    std::shared_ptr<KeptWaits> kept = std::make_shared<KeptWaits>();

    std::optional<int> playedWaitMinutes(quint8 queue, quint16 ticket, qint64 nowMs) const;
};

// The ticket's state as the phone page shows it, as compact JSON:
//   {"ticket":17,"state":"waiting","service":3,"name":"Pénztár","ahead":2,"estimate":6}
//   {"ticket":17,"state":"called","service":3,"name":"Pénztár","counter":3,"label":"3. pult",
//    "rounds":1}
//   {"ticket":17,"state":"closed","service":3,"name":"Pénztár"}
//   {"ticket":17,"state":"unknown"}
//   {"ticket":17,"state":"expired"}
// A ticket issued today carries its identity ("id":"20260305-42"); asked with an
// identity (`identity` not empty) that is no longer the number's latest ticket, the
// ticket is "expired": the number came round, or the ticket is of another day.
// Called only once the call went out to the display units ("rounds": how many times a
// clerk's call of it did, so a repeat rings the phone again); a ticket a clerk took whose
// call has not gone out yet is waiting with nobody ahead and an estimate of 0, as the
// clerk waits for it. "estimate" (whole minutes) only
// when there is one; only numbers and the service's name. A called ticket whose call a
// clerk deleted, waiting nowhere, is "closed": the clerk closed it.
QByteArray ticketJson(const TicketSnapshot &snapshot, quint16 ticket, const QString &identity,
                      const OfficeNames &names, qint64 nowMs);
