// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/central/stallwatch.h"

#include "server/central/libpqconnection.h"

#include <sys/socket.h>

namespace {
// The socket under Qt's PostgreSQL connection; -1 when there is none.
int socketOf(const QSqlDatabase &db) {
    PGconn *connection = libpqConnectionOf(db);
    return connection ? PQsocket(connection) : -1;
}
} // namespace

// `watcher` is declared last in the class, so the mutex, the condition and the flags exist before
// its thread first uses them.
StallWatch::StallWatch(int limitMs) : limitMs(limitMs), watcher([this] { watchDeadlines(); }) {}

StallWatch::~StallWatch() {
    {
        const std::lock_guard lock(mutex);
        quitting = true;
    }
    changed.notify_all();
    // The lock is released by now: the watcher must take the mutex again to see `quitting` and
    // return.
    watcher.join();
}

StallWatch::Armed::Armed(StallWatch &watch, const QSqlDatabase &db) : watch(watch) {
    watch.arm(socketOf(db));
}

StallWatch::Armed::~Armed() {
    watch.disarm();
}

bool StallWatch::cut() const {
    const std::lock_guard lock(mutex);
    return wasCut;
}

void StallWatch::arm(int armedSocket) {
    {
        const std::lock_guard lock(mutex);
        socket = armedSocket;
        wasCut = false;
        deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    }
    // Wakes the watcher out of an untimed wait, or one for an older deadline, so that it takes up
    // this one.
    changed.notify_all();
}

void StallWatch::disarm() {
    const std::lock_guard lock(mutex);
    // No wake-up is needed: at the old deadline the watcher finds no socket and goes back to
    // waiting without one.
    socket = -1;
}

void StallWatch::watchDeadlines() {
    std::unique_lock lock(mutex);
    while (!quitting) {
        if (socket < 0) {
            changed.wait(lock);
            continue;
        }
        // A timeout alone doesn't decide: before the watcher has the mutex back, the socket may
        // have been disarmed, or armed again with a later deadline.
        if (changed.wait_until(lock, deadline) == std::cv_status::timeout && socket >= 0 &&
            std::chrono::steady_clock::now() >= deadline) {
            // Under the lock: the connection's thread can't close it meanwhile, as it
            // disarms first.
            ::shutdown(socket, SHUT_RDWR);
            socket = -1;
            wasCut = true;
        }
    }
}
