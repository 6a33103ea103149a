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

#include <cstdio>
#include <QCoreApplication>
#include <QDateTime>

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
    QDateTime now = opening;
    history.clock = [&now] {
        return now;
    };
    history.beginRun();
    for (int i = 0; i < tickets; ++i) {
        const auto ticket = quint16(i + 1);
        const auto service = quint8(i % 8);
        now = opening.addMSecs(openMs * i / tickets);
        history.recordIssued(ticket, service, quint16(i % 7), true);
        now = now.addSecs(60 + i % 900);
        history.recordTaken(ticket, service, 2);
        now = now.addSecs(2);
        history.recordAnnounced(ticket, service, true, 1);
    }
    if (!log.lines().isEmpty()) {
        std::fprintf(stderr, "a write failed: %s\n", log.lines().first().constData());
        return 1;
    }
    std::printf("%d tickets on %s in %s\n", tickets, argv[2], argv[1]);
    return 0;
}
