// SPDX-License-Identifier: GPL-3.0-or-later
// Writes a busy day into the ticket history of a working folder, through the server's
// own history code: every ticket issued, taken by its counter and announced, spread
// evenly over the opening hours (08:00 to 18:00). The soak benchmark asks the web
// statistics for this day.
//
// Usage: history_day <workdir> <YYYY-MM-DD> [tickets, default 20000]

#include "server/core/commlog.h"
#include "server/core/serversettings.h"
#include "server/history/tickethistory.h"
#include "support/scriptedprompts.h"

#include <algorithm>
#include <cstdio>
#include <QCoreApplication>
#include <QDateTime>
#include <vector>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QDate day =
        argc > 2 ? QDate::fromString(QString::fromLatin1(argv[2]), Qt::ISODate) : QDate();
    const int tickets = argc > 3 ? atoi(argv[3]) : 20000;
    if (!day.isValid() || tickets < 1 || tickets > 65535) {
        std::fprintf(stderr, "usage: history_day <workdir> <YYYY-MM-DD> [tickets 1-65535]\n");
        return 2;
    }
    const QString workdir = QString::fromLocal8Bit(argv[1]);
    ServerSettings settings(workdir);
    ScriptedPrompts prompts;
    CommLog log(settings, prompts);
    TicketHistory history(workdir, log);
    const QDateTime opening(day, QTime(8, 0));
    const qint64 openMs = 10LL * 3600 * 1000;
    // Each ticket's events, replayed in the order of their times, as a server records
    // them: the history treats a time earlier than the last event as the clock set back.
    enum class Kind { issued, taken, announced };
    struct Event {
        qint64 ms;
        Kind kind;
        quint16 ticket;
        quint8 service;
    };
    std::vector<Event> events;
    events.reserve(size_t(tickets) * 3);
    for (int i = 0; i < tickets; ++i) {
        const auto ticket = quint16(i + 1);
        const auto service = quint8(i % 8);
        const qint64 issued = openMs * i / tickets;
        const qint64 taken = issued + (60 + i % 900) * 1000LL;
        events.push_back({issued, Kind::issued, ticket, service});
        events.push_back({taken, Kind::taken, ticket, service});
        events.push_back({taken + 2000, Kind::announced, ticket, service});
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const Event &a, const Event &b) { return a.ms < b.ms; });
    QDateTime now = opening;
    history.clock = [&now] {
        return now;
    };
    history.beginRun();
    for (const Event &event : events) {
        now = opening.addMSecs(event.ms);
        switch (event.kind) {
        case Kind::issued:
            history.recordIssued(event.ticket, event.service, quint16(event.ticket % 7), true);
            break;
        case Kind::taken:
            history.recordTaken(event.ticket, event.service, 2);
            break;
        case Kind::announced:
            history.recordAnnounced(event.ticket, event.service, true, 1);
            break;
        }
    }
    history.endRun();
    if (!log.lines().isEmpty()) {
        std::fprintf(stderr, "a write failed: %s\n", log.lines().first().constData());
        return 1;
    }
    std::printf("%d tickets on %s in %s\n", tickets, argv[2], argv[1]);
    return 0;
}
