// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/web/requesttarget.h"
#include "server/web/weblimits.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <QByteArray>
#include <QtGlobal>
#include <string>
#include <unordered_map>

struct MHD_Connection;

// The deadlines of the web connections that the HTTP layer does not keep by itself: a
// request head must be complete within the head time-out of the connection's start, and
// within the idle time-out of the previous answer. Both count from that moment, so a
// browser that sends one byte now and then gains nothing. A connection past its deadline
// is shut down; the HTTP layer then sees its end and closes it.
//
// It also keeps the house. The HTTP layer takes a few more connections than the house
// holds, so that a newcomer is never left in the listening queue. A newcomer beyond the
// house makes room by shutting down an idle connection (between requests, or not yet
// asking): the one idle longest of the address that holds the most, so that one address
// cannot push the others out. When every connection is busy with a request or a stream,
// the newcomer is marked, and its request gets 503 at once.
//
// What costs is a request being answered (a stream is one until it ends), so that is
// what one address is limited in; its idle connections cost little and give way.
//
// Thread-safe: the HTTP thread reports, another thread calls cutOverdue().
class ConnectionWatch {
public:
    using Clock = std::chrono::steady_clock;

    explicit ConnectionWatch(const WebLimits &limits) : limits(limits), house(limits.connections) {}

    // At most this many connections before newcomers make room; set before any starts.
    void setHouse(int connections) { house = connections; }

    // What the pages must know of a request whose head has come.
    struct Arrival {
        RequestTarget target;
        // The connection came when every one in the house was busy.
        bool fullHouse = false;
        // Its address has more requests being answered than it may.
        bool addressBusy = false;
        // Already answered on its socket, which is about to be cut.
        bool refused = false;
    };

    void started(MHD_Connection *connection, int socket);
    // The request target of the connection's next request, as it came.
    void setTarget(MHD_Connection *connection, const RequestTarget &target);
    // Sends `answer` on the connection's socket itself, before the HTTP layer reads the
    // rest of the request, and has the socket cut at the next round of deadlines.
    void refuseAtOnce(MHD_Connection *connection, const QByteArray &answer);
    Arrival headArrived(MHD_Connection *connection);
    // How much of a large answer the connection has taken so far.
    void taken(MHD_Connection *connection, qsizetype bytes);
    void answered(MHD_Connection *connection);
    void closed(MHD_Connection *connection);
    // Shuts the sockets down whose deadline has passed, or whose large answer is taken
    // slower than the minimum rate.
    void cutOverdue();
    // Waits until no request whose head has come is still without its whole answer, or
    // until `longest` has passed; false then.
    bool waitUntilAnswered(std::chrono::milliseconds longest);

private:
    struct Watched {
        int socket = -1;
        std::string address; // the peer's address bytes
        std::optional<Clock::time_point> deadline;
        RequestTarget target;
        bool answering = false; // a head has come, its answer is not yet sent
        Clock::time_point idleSince;
        bool leaving = false; // shut down to make room
        bool fullHouse = false;
        bool refused = false; // answered by refuseAtOnce(), waiting to be cut
        // While a large answer is taken: where the current window started, and how much
        // was taken then and now.
        std::optional<Clock::time_point> windowStart;
        qsizetype takenAtWindow = 0;
        qsizetype taken = 0;
    };
    // Under the lock: the deadline and whether an answer is owed.
    void set(Watched &watched, std::optional<Clock::time_point> deadline, bool answering);
    // Under the lock: shuts down an idle connection but `newcomer`; false when every
    // other one is busy or leaving.
    bool makeRoom(MHD_Connection *newcomer);

    const WebLimits limits;
    int house;
    mutable std::mutex mutex;
    // Removed under the lock when the HTTP layer reports the close, which it does before
    // it closes the socket: a shut-down socket number is never one reused meanwhile.
    std::unordered_map<MHD_Connection *, Watched> connections;
    // Requests being answered, in all and per address.
    int answering = 0;
    std::unordered_map<std::string, int> answeringFrom;
    int leaving = 0;
    std::condition_variable allAnswered;
};
