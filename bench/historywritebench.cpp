// Times the history's writes as the server makes them on its one thread: each event one
// small transaction on history.sqlite (WAL, synchronous=NORMAL), against the floor of
// an empty write transaction on the same file in the same run. An office makes a few
// events a minute; a write must stay within a few milliseconds so the bus and the
// terminals are never kept waiting.

#include "server/core/commlog.h"
#include "server/core/serversettings.h"
#include "server/history/historydatabase.h"
#include "server/history/tickethistory.h"
#include "support/scriptedprompts.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {
struct Figures {
    double median = 0;
    double p99 = 0;
    double max = 0;
};

// Runs `step` `count` times and returns the times of the runs in milliseconds.
Figures time(int count, const std::function<void(int)> &step) {
    QList<double> times;
    times.reserve(count);
    QElapsedTimer timer;
    for (int i = 0; i < count; ++i) {
        timer.start();
        step(i);
        times.append(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return {times[count / 2], times[count * 99 / 100], times.last()};
}

void print(const char *what, const Figures &figures) {
    std::printf("%-34s median %7.3f ms   99%% %7.3f ms   max %7.3f ms\n", what, figures.median,
                figures.p99, figures.max);
}
} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int events = argc > 1 ? std::max(100, atoi(argv[1])) : 3000;
    QTemporaryDir dir;
    ServerSettings settings(dir.path());
    ScriptedPrompts prompts;
    CommLog log(settings, prompts);
    TicketHistory history(dir.path(), log);
    history.beginRun();
    if (!history.isOpen()) {
        std::fprintf(stderr, "cannot open the history: %s\n", log.lines().value(0).constData());
        return 2;
    }

    QString error;
    Figures floor;
    {
        QSqlDatabase db = historydatabase::open(history.path(), "floor", false, error);
        QSqlQuery begin(db);
        QSqlQuery commit(db);
        floor = time(events, [&](int) {
            begin.exec("BEGIN IMMEDIATE");
            commit.exec("COMMIT");
        });
    }
    historydatabase::close("floor");

    // Issue, take and announce, as a day goes: the queue stays a few tickets long.
    const Figures issued = time(events, [&](int i) {
        history.recordIssued(quint16(i % 999 + 1), quint8(i % 8), quint16(i % 5), true);
    });
    const Figures taken =
        time(events, [&](int i) { history.recordTaken(quint16(i % 999 + 1), quint8(i % 8), 2); });
    const Figures announced = time(events, [&](int i) {
        history.recordAnnounced(quint16(i % 999 + 1), quint8(i % 8), true, 1);
    });
    if (!log.lines().isEmpty()) {
        std::fprintf(stderr, "a write failed: %s\n", log.lines().first().constData());
        return 2;
    }

    std::printf("%d events of each kind\n", events);
    print("floor: empty write transaction", floor);
    print("ticket issued", issued);
    print("ticket taken (finds its issue)", taken);
    print("announcement", announced);
    const double worst = std::max({issued.median, taken.median, announced.median});
    std::printf("slowest event's median / floor median: %.1f\n", worst / floor.median);
    return 0;
}
