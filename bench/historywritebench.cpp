// SPDX-License-Identifier: GPL-3.0-or-later
// Times what the history costs the calling thread, as the server makes its events: every
// event, an issued one too, is only handed to the writer thread; the print of a ticket
// waits in the communication cycle until the writer says its issued event is committed,
// and that wait (issued -> committed, as the cycle sees it) is timed too. The floor is
// the least a durable write can cost on the same file in the same run: a one-row insert
// committed with synchronous=FULL. At the end it waits for the writer and times how long
// it took to write everything handed over.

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

Figures figuresOf(QList<double> times) {
    std::sort(times.begin(), times.end());
    const qsizetype count = times.size();
    return {times[count / 2], times[count * 99 / 100], times.last()};
}

// Runs `step` `count` times and returns the times of the runs in milliseconds; `all`
// collects them too.
Figures time(int count, const std::function<void(int)> &step, QList<double> *all = nullptr) {
    QList<double> times;
    times.reserve(count);
    QElapsedTimer timer;
    for (int i = 0; i < count; ++i) {
        timer.start();
        step(i);
        times.append(double(timer.nsecsElapsed()) / 1e6);
    }
    if (all)
        all->append(times);
    return figuresOf(times);
}

void print(const char *what, const Figures &figures) {
    std::printf("%-40s median %7.3f ms   99%% %7.3f ms   max %7.3f ms\n", what, figures.median,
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
    if (!history.flush(10000) || !log.lines().isEmpty()) {
        std::fprintf(stderr, "cannot write the history: %s\n", log.lines().value(0).constData());
        return 2;
    }

    QString error;
    Figures floor;
    {
        QSqlDatabase db = historydatabase::open(history.path(), "floor", false, error);
        QSqlQuery(db).exec("CREATE TABLE floor (x INTEGER)");
        QSqlQuery begin(db);
        QSqlQuery insert(db);
        QSqlQuery commit(db);
        insert.prepare("INSERT INTO floor VALUES (?)");
        floor = time(events, [&](int i) {
            begin.exec("BEGIN IMMEDIATE");
            insert.addBindValue(i);
            insert.exec();
            commit.exec("COMMIT");
        });
        QSqlQuery(db).exec("DROP TABLE floor");
    }
    historydatabase::close("floor");

    // Issue, take and announce, as a day goes: the queue stays a few tickets long.
    QList<double> calling;
    QElapsedTimer handedOver;
    handedOver.start();
    const Figures issued = time(
        events,
        [&](int i) {
            history.recordIssued(quint16(i % 999 + 1), quint8(i % 8), quint16(i % 5), true);
        },
        &calling);
    const Figures taken = time(
        events, [&](int i) { history.recordTaken(quint16(i % 999 + 1), quint8(i % 8), 2); },
        &calling);
    const Figures announced = time(
        events,
        [&](int i) { history.recordAnnounced(quint16(i % 999 + 1), quint8(i % 8), true, 1); },
        &calling);
    // A ticket at a time, as the printer issues them: how long its print waits in the
    // cycle for the writer's word.
    if (!history.flush(60000)) {
        std::fprintf(stderr, "the writer did not finish within a minute\n");
        return 2;
    }
    const int prints = std::max(20, events / 20);
    const Figures printWait = time(prints, [&](int i) {
        const quint64 sequence = history.recordIssued(quint16(i % 999 + 1), 0, 0, true);
        while (!history.issuedWritten(sequence))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    });
    if (!history.flush(60000)) {
        std::fprintf(stderr, "the writer did not finish within a minute\n");
        return 2;
    }
    const double allWrittenMs = double(handedOver.nsecsElapsed()) / 1e6;
    QCoreApplication::processEvents(); // the writer's reports, if any
    if (!log.lines().isEmpty()) {
        std::fprintf(stderr, "a write failed: %s\n", log.lines().first().constData());
        return 2;
    }

    std::printf("%d events of each kind, synchronous=FULL\n", events);
    print("floor: one-row durable transaction", floor);
    print("ticket issued (handed to the writer)", issued);
    print("ticket taken (handed to the writer)", taken);
    print("announcement (handed to the writer)", announced);
    const Figures all = figuresOf(calling);
    print("calling thread's wait, all events", all);
    print("print's wait in the cycle for the commit", printWait);
    std::printf("calling thread's 99%% / floor median: %.4f\n", all.p99 / floor.median);
    std::printf("print's wait median / floor median: %.1f\n", printWait.median / floor.median);
    std::printf("all %d events on disk after %.0f ms (%.3f ms each)\n", 3 * events, allWrittenMs,
                allWrittenMs / (3 * events));
    std::printf("goal: calling thread's 99th percentile <= 0.1 ms: %s\n",
                all.p99 <= 0.1 ? "met" : "NOT met");
    return 0;
}
