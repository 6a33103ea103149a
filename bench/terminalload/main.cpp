// SPDX-License-Identifier: GPL-3.0-or-later
// Load benchmark of the terminal service: the server's own logic (listener, requests,
// queues, communication cycle on simulated units) in this process, and many simulated
// terminals on loopback polling it and sending commands, on a second thread so that
// the server's thread does nothing but serve. Reports the requests, the share answered
// correctly, reply latencies and the CPU time of the server's thread.
//
// Usage: terminalload [connections] [polls per second] [seconds]

#include "loadclients.h"
#include "quietprompts.h"
#include "server/server.h"
#include "simulatedunits.h"

#include <algorithm>
#include <cstdio>
#include <pthread.h>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>

namespace {
constexpr int pollsPerButtonPress = 25; // about one ticket every 5 s of polling

// Needs the values in ascending order. The index is the share of the size, held to the last
// element: of 200 values, 0.5 gives index 100 and 1.0 gives 200, cut to 199, the longest. With no
// values the result is 0.
double percentileMs(std::vector<qint64> &sorted, double share) {
    if (sorted.empty())
        return 0;
    const auto at = std::min(sorted.size() - 1, size_t(share * double(sorted.size())));
    return double(sorted[at]) / 1e6;
}

// A missing argument, one that is not a number, and zero or less all give the fallback, so the
// options stay positive.
int argumentOr(const QStringList &args, int index, int fallback) {
    bool ok = false;
    const int value = index < args.size() ? args[index].toInt(&ok) : 0;
    return ok && value > 0 ? value : fallback;
}
} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    LoadClients::Options options;
    options.connections = argumentOr(args, 1, options.connections);
    options.pollsPerSecond = argumentOr(args, 2, options.pollsPerSecond);
    options.seconds = argumentOr(args, 3, options.seconds);

    QTemporaryDir workdir;
    QuietPrompts prompts;
    // Declared ahead of the server that is given them, so the prompts and units are destroyed
    // after it.
    SimulatedUnits units(pollsPerButtonPress);
    Server server(workdir.path(), prompts, units);
    server.start();
    server.settings.setComportindex(0);
    // Port 0 lets the system choose a free port; the terminals get the real number from the open
    // listener below.
    server.settings.setTcpport(0);
    server.startCommunication(false);
    if (!server.terminals.listening()) {
        std::fprintf(stderr, "The listener did not open.\n");
        return 1;
    }
    options.port = server.terminals.ServerSocket1.serverPort();

    // Taken here because pthread_self() names the calling thread, the one that serves; the
    // clients' thread can then read this clock from its own side.
    clockid_t serverCpuClock{};
    pthread_getcpuclockid(pthread_self(), &serverCpuClock);

    QThread clientThread;
    LoadClients clients(options, serverCpuClock);
    // The clients must belong to the other thread before it starts, so that `started` runs their
    // run() there. Their `finished` ends that thread, and its end in turn quits the event loop
    // here.
    clients.moveToThread(&clientThread);
    QObject::connect(&clientThread, &QThread::started, &clients, &LoadClients::run);
    QObject::connect(&clients, &LoadClients::finished, &clientThread, &QThread::quit);
    QObject::connect(&clientThread, &QThread::finished, &app, &QCoreApplication::quit);
    std::printf("terminal load: %d connections, %d \"RS\" per second each, %d s, commands "
                "every %d ticks, loopback port %u\n",
                options.connections, options.pollsPerSecond, options.seconds, options.commandEvery,
                options.port);
    // The run can last long, and a redirected stdout is buffered: without the flush the heading
    // would come only with the results.
    std::fflush(stdout);
    clientThread.start();
    // The server is served by this event loop until the clients are done.
    app.exec();
    // After this the other thread no longer touches the results, so they are read without a lock.
    clientThread.wait();

    LoadClients::Results &r = clients.results;
    // percentileMs() relies on this order for the three latencies below.
    std::sort(r.latenciesNs.begin(), r.latenciesNs.end());
    const double share = r.requests > 0 ? 100.0 * double(r.correct) / double(r.requests) : 0;
    std::printf("status requests sent:        %lld\n", r.requests);
    std::printf("commands sent:               %lld (NN, NC, NR, ND in turn)\n", r.commands);
    std::printf("answered correctly:          %lld (%.3f %%)\n", r.correct, share);
    std::printf("unanswered:                  %lld\n", r.requests - r.replies);
    std::printf("malformed replies:           %lld\n", r.malformed);
    std::printf("connections lost:            %lld\n", r.disconnects);
    std::printf("ticks deferred:              %lld (the terminal's request still unanswered)\n",
                r.deferred);
    std::printf("lost (no reply within 1 s):  %lld\n", r.lost);
    std::printf("reply latency median:        %.3f ms\n", percentileMs(r.latenciesNs, 0.5));
    std::printf("reply latency 99th pct:      %.3f ms\n", percentileMs(r.latenciesNs, 0.99));
    std::printf("reply latency max:           %.3f ms\n", percentileMs(r.latenciesNs, 1.0));
    std::printf("server thread CPU time:      %.3f s in %.1f s (%.1f %% of one core)\n",
                double(r.serverCpuNs) / 1e9, double(r.windowNs) / 1e9,
                100.0 * double(r.serverCpuNs) / double(r.windowNs));
    std::printf("client thread CPU time:      %.3f s\n", double(r.clientsCpuNs) / 1e9);
    std::printf("tickets issued by the cycle: %d, bus frames answered: %d, error boxes: %d\n",
                units.buttonsPressed, units.framesAnswered, prompts.errors);
    server.shutdown();
    // One request without a correct reply, or one malformed reply, makes the exit code 2; 1 means
    // the listener did not open. Deferred ticks alone do not fail the run.
    return r.correct == r.requests && r.malformed == 0 ? 0 : 2;
}
