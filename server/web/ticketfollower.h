// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/history/restoredqueues.h"
#include "server/terminals/terminalrequests.h"
#include "server/web/ticketsnapshot.h"
#include "server/web/waitestimate.h"

#include <array>
#include <QHash>
#include <QObject>

class Server;

// Follows each ticket of the day on the calling's thread, for the phone page and the
// board's estimated waits: the takes of every queue (the pace of its counter), the
// tickets called and the queue each ticket was issued into. It starts from what the
// history gave back at start-up, so a restart later the same day loses none of it, and
// only reads the server's state.
class TicketFollower : public QObject {
    Q_OBJECT
public:
    explicit TicketFollower(const Server &server, QObject *parent = nullptr);

    // The office clock's milliseconds now.
    qint64 nowMs() const;
    // The queue's pace today.
    ServicePace pace(int queue) const;
    // Everything the phone page needs, made now.
    TicketSnapshot snapshot() const;

Q_SIGNALS:
    // A ticket was issued, taken or called, or a new day began.
    void changed();

private Q_SLOTS:
    void onIssued(quint8 button, quint32 queued, bool sent);
    void onTaken(quint16 ticket, quint8 counter);
    void onCallCommanded(TerminalRequest::Kind kind, quint16 ticket, quint8 counter);
    void onNewDay();

private:
    const Server &server;
    WaitEstimate estimate;
    QHash<quint16, TodaysCalling::Called> called;
    // The queue each ticket number was last issued into today (noService: none).
    std::array<quint8, 1000> issuedInto{};
};
