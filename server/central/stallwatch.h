// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <condition_variable>
#include <mutex>
#include <QSqlDatabase>
#include <thread>

// Cuts a connection to the city's database whose round trip has had no answer for too
// long. A centre whose processes are stopped, or whose machine hangs behind a network
// that still answers, neither ends the statement itself nor fails the keep-alives (the
// machine's network stack still answers them), and libpq would wait for its answer for
// ever; cutting the socket from beside makes the waiting call fail at once, as for a
// cut network.
//
// The thread that uses the connection arms the watch before a round trip and disarms
// it after; it is disarmed before that thread closes the connection, so the socket is
// never cut after it was closed. Its own small thread waits for the deadlines.
class StallWatch {
public:
    explicit StallWatch(int limitMs);
    ~StallWatch();
    StallWatch(const StallWatch &) = delete;
    StallWatch &operator=(const StallWatch &) = delete;

    // Armed for one stretch of round trips on `db` (an open QPSQL connection), until
    // the object goes.
    class Armed {
    public:
        Armed(StallWatch &watch, const QSqlDatabase &db);
        ~Armed();
        Armed(const Armed &) = delete;
        Armed &operator=(const Armed &) = delete;

    private:
        StallWatch &watch;
    };

    // Whether the watch cut the connection since it was last armed.
    bool cut() const;

private:
    void arm(int socket);
    void disarm();
    void watchDeadlines();

    const int limitMs;
    mutable std::mutex mutex;
    std::condition_variable changed;
    int socket = -1;
    std::chrono::steady_clock::time_point deadline;
    bool wasCut = false;
    bool quitting = false;
    std::thread watcher;
};
