// SPDX-License-Identifier: GPL-3.0-or-later
// Writes a day into the ticket history of a working folder, through the server's own
// history code, as a server could have made it: tickets numbered 1 to 999 and round again,
// issued in turn into the eight queues, evenly over the hours given (by default the
// opening hours, 08:00 to 18:00); each counter takes its own queue's tickets oldest first,
// at least a minute after their issue and 10 s after its last take, and each take is
// announced 2 s later. The last `waiting` tickets of every queue are left waiting. The
// soak and statistics benchmarks ask the web statistics for such a day; the browser test
// starts a full office from one that ends now.
//
// Usage: history_day <workdir> <YYYY-MM-DD> [tickets, default 20000]
//                    [first issue HH:MM:SS, default 08:00:00] [seconds, default 36000]
//                    [left waiting per queue, default 0]

#include "server/core/commlog.h"
#include "server/core/queues.h"
#include "server/core/serversettings.h"
#include "server/history/tickethistory.h"
#include "support/scriptedprompts.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <QCoreApplication>
#include <QDateTime>
#include <vector>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QDate day =
        argc > 2 ? QDate::fromString(QString::fromLatin1(argv[2]), Qt::ISODate) : QDate();
    const int tickets = argc > 3 ? atoi(argv[3]) : 20000;
    const QTime first =
        argc > 4 ? QTime::fromString(QString::fromLatin1(argv[4]), Qt::ISODate) : QTime(8, 0);
    const qint64 openMs = (argc > 5 ? atoll(argv[5]) : 10LL * 3600) * 1000;
    const int waiting = argc > 6 ? atoi(argv[6]) : 0;
    if (!day.isValid() || tickets < 1 || tickets > 65535 || !first.isValid() || openMs <= 0 ||
        waiting < 0) {
        std::fprintf(stderr, "usage: history_day <workdir> <YYYY-MM-DD> [tickets 1-65535] "
                             "[HH:MM:SS] [seconds] [left waiting per queue]\n");
        return 2;
    }
    const QString workdir = QString::fromLocal8Bit(argv[1]);
    ServerSettings settings(workdir);
    ScriptedPrompts prompts;
    CommLog log(settings, prompts);
    TicketHistory history(workdir, log);
    const QDateTime opening(day, first);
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
    constexpr int queues = Queues::queueCount;
    std::array<qint64, queues> lastTake{};
    std::array<int, queues> issuedTo{};
    for (int i = 0; i < tickets; ++i) {
        const auto ticket = quint16(i % Queues::highestTicket + 1);
        const int service = i % queues;
        const qint64 issued = openMs * i / tickets;
        const int place = issuedTo[size_t(service)]++;
        const int ofQueue = tickets / queues + (service < tickets % queues ? 1 : 0);
        events.push_back({issued, Kind::issued, ticket, quint8(service)});
        if (place >= ofQueue - waiting)
            continue;
        const qint64 taken =
            std::max(issued + (60 + i % 900) * 1000LL, lastTake[size_t(service)] + 10000);
        lastTake[size_t(service)] = taken;
        events.push_back({taken, Kind::taken, ticket, quint8(service)});
        events.push_back({taken + 2000, Kind::announced, ticket, quint8(service)});
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const Event &a, const Event &b) { return a.ms < b.ms; });
    QDateTime now = opening;
    history.clock = [&now] {
        return now;
    };
    history.beginRun();
    // The tickets waiting in each queue, ahead of the next one issued.
    std::array<quint16, queues> inQueue{};
    for (const Event &event : events) {
        now = opening.addMSecs(event.ms);
        switch (event.kind) {
        case Kind::issued:
            history.recordIssued(event.ticket, event.service, inQueue[event.service]++, true);
            break;
        case Kind::taken:
            --inQueue[event.service];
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
