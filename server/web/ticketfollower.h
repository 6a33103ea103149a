// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/history/todayscalling.h"
#include "server/terminals/terminalrequests.h"
#include "server/web/ticketsnapshot.h"

#include <QObject>

class Server;

// Follows each ticket of the day on the calling's thread, for the phone page and the
// board: the takes of every counter, the calls that went out to the display units and the
// queue each ticket was issued into. A ticket is called when its call went out, not when
// a clerk asked for it. It starts from what the history gave back at start-up, so a
// restart later the same day loses none of it, and only reads the server's state: what
// was issued, taken and called is the day's replay in the history, the same one a restart
// makes; the follower hands it over with the office as the forecast of the waits sees it.
class TicketFollower : public QObject {
    Q_OBJECT
public:
    explicit TicketFollower(const Server &server, QObject *parent = nullptr);

    // The service time assumed until today has shown its own.
    void setStartingServiceMs(qint64 ms);
    // The office clock's milliseconds now.
    qint64 nowMs() const;
    // Everything the phone page and the board's estimates need, made now.
    TicketSnapshot snapshot() const;
    // Today's calling so far, as the day's replay has it.
    const TodaysCalling &today() const;

Q_SIGNALS:
    // A ticket was issued, taken or called, or a new day began.
    void changed();
    // A call went out to the display units.
    void announced(const TodaysCalling::Announcement &call);

private Q_SLOTS:
    void onCallCommanded(TerminalRequest::Kind kind);
    void onDisplayCallSent(quint16 ticket, quint8 counter);

private:
    // A clerk's terminal polls from the counter. The start of communication gives every
    // counter a full countdown, polled or not: only a counter marked by a poll serves.
    bool clerkAt(quint8 counter) const;

    const Server &server;
    qint64 startingServiceMs = 0;
};
