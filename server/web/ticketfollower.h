// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/history/todayscalling.h"
#include "server/terminals/terminalrequests.h"
#include "server/web/ticketsnapshot.h"
#include "server/web/waitestimate.h"

#include <QObject>

class Server;

// Follows each ticket of the day on the calling's thread, for the phone page and the
// board: the takes of every queue (the pace of its counter), the calls that went out to
// the display units and the queue each ticket was issued into. A ticket is called when
// its call went out, not when a clerk asked for it. It starts from what the history gave
// back at start-up, so a restart later the same day loses none of it, and only reads the
// server's state: what was issued, taken and called is the day's replay in the history,
// the same one a restart makes; the follower adds the estimate of the waits.
class TicketFollower : public QObject {
    Q_OBJECT
public:
    explicit TicketFollower(const Server &server, QObject *parent = nullptr);

    // The service time assumed at each counter until today has shown its own.
    void setStartingServiceMs(qint64 ms);
    // The office clock's milliseconds now.
    qint64 nowMs() const;
    // The queue's pace today; unknown while no clerk terminal polls from its counter.
    ServicePace pace(int queue) const;
    // Everything the phone page needs, made now.
    TicketSnapshot snapshot() const;
    // Today's calling so far, as the day's replay has it.
    const TodaysCalling &today() const;

Q_SIGNALS:
    // A ticket was issued, taken or called, or a new day began.
    void changed();
    // A call went out to the display units.
    void announced(const TodaysCalling::Announcement &call);

private Q_SLOTS:
    void onIssued(quint8 button, quint32 queued, bool sent);
    void onTaken(quint16 ticket, quint8 counter);
    void onCallCommanded(TerminalRequest::Kind kind);
    void onDisplayCallSent(quint16 ticket, quint8 counter);
    void onNewDay();

private:
    ServicePace servedPace(int queue, QDate today) const;

    const Server &server;
    WaitEstimate estimate;
};
