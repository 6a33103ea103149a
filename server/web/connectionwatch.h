// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/web/requesttarget.h"
#include "server/web/weblimits.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <QtGlobal>
#include <unordered_map>

struct MHD_Connection;

// The deadlines of the web connections that the HTTP layer does not keep by itself: a
// request head must be complete within the head time-out of the connection's start, and
// within the idle time-out of the previous answer. Both count from that moment, so a
// browser that sends one byte now and then gains nothing. A connection past its deadline
// is shut down; the HTTP layer then sees its end and closes it.
//
// It also keeps the house: the HTTP layer takes a few more connections than the limit,
// so that a newcomer is never left in the listening queue. A newcomer beyond the limit
// makes room by shutting down the connection idle longest (between requests, or not yet
// asking); when every connection is busy with a request or a stream, the newcomer is
// marked full, and its request gets 503 at once.
//
// Thread-safe: the HTTP thread reports, another thread calls cutOverdue().
class ConnectionWatch {
public:
    using Clock = std::chrono::steady_clock;

    explicit ConnectionWatch(const WebLimits &limits) : limits(limits) {}

    void started(MHD_Connection *connection, int socket);
    // Whether the connection came when the house was full of busy ones.
    bool cameToFullHouse(MHD_Connection *connection) const;
    void headArrived(MHD_Connection *connection);
    void answered(MHD_Connection *connection);
    void closed(MHD_Connection *connection);
    // Shuts the sockets down whose deadline has passed.
    void cutOverdue();
    // Waits until no request whose head has come is still without its whole answer, or
    // until `longest` has passed; false then.
    bool waitUntilAnswered(std::chrono::milliseconds longest);

    // The request target of the connection's current request, as it came.
    void setTarget(MHD_Connection *connection, const RequestTarget &target);
    RequestTarget target(MHD_Connection *connection) const;

private:
    struct Watched {
        int socket;
        std::optional<Clock::time_point> deadline;
        RequestTarget target;
        bool answering = false; // a head has come, its answer is not yet sent
        Clock::time_point idleSince;
        bool leaving = false; // shut down to make room
        bool fullHouse = false;
    };
    // Under the lock: shuts down the connection idle longest but `newcomer`; false when
    // every other one is busy or leaving.
    bool makeRoom(MHD_Connection *newcomer);

    // Sets the deadline and whether an answer is owed; under the lock.
    void set(MHD_Connection *connection, std::optional<Clock::time_point> deadline, bool answering);

    const WebLimits limits;
    mutable std::mutex mutex;
    // Removed under the lock when the HTTP layer reports the close, which it does before
    // it closes the socket: a shut-down socket number is never one reused meanwhile.
    std::unordered_map<MHD_Connection *, Watched> connections;
    int answering = 0;
    int leaving = 0;
    std::condition_variable allAnswered;
};
