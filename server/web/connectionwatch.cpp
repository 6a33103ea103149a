// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/web/connectionwatch.h"

#include <algorithm>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {
// How long a newcomer to a full house may take to ask before it is let go.
constexpr std::chrono::seconds fullHouseHeadTimeout{2};

// The peer's address as bytes; an IPv4 peer on an IPv6 socket counts as itself.
std::string peerAddress(int socket) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    // A socket whose peer can't be told gets the empty address, so all such connections are
    // counted together as one address.
    if (::getpeername(socket, reinterpret_cast<sockaddr *>(&peer), &length) != 0)
        return {};
    if (peer.ss_family == AF_INET) {
        const auto &v4 = reinterpret_cast<const sockaddr_in &>(peer).sin_addr;
        return {reinterpret_cast<const char *>(&v4), sizeof v4};
    }
    const auto &v6 = reinterpret_cast<const sockaddr_in6 &>(peer).sin6_addr;
    // The IPv4 address is the last 4 of the 16 bytes, from offset 12. Returning just those gives
    // the same key as the AF_INET branch, so a client is counted alike on both kinds of socket.
    if (IN6_IS_ADDR_V4MAPPED(&v6))
        return {reinterpret_cast<const char *>(&v6) + 12, 4};
    return {reinterpret_cast<const char *>(&v6), sizeof v6};
}
} // namespace

void ConnectionWatch::started(MHD_Connection *connection, int socket) {
    const Clock::time_point now = Clock::now();
    std::string address = peerAddress(socket);
    const std::lock_guard lock(mutex);
    // The entry is made before the house is counted, so the size below includes the newcomer.
    Watched &watched = connections[connection];
    watched.socket = socket;
    watched.address = std::move(address);
    watched.deadline = now + limits.headTimeout;
    watched.idleSince = now;
    // Connections already shut down to make room stay in the map until closed() but no longer
    // count. With a house of 100, the 101st entry makes one leave; a 102nd then counts as 102 - 1
    // = 101 and makes another leave.
    if (int(connections.size()) - leaving > house && !makeRoom(connection)) {
        // Told so as soon as it asks; one that never asks leaves room again soon.
        watched.fullHouse = true;
        // The shorter of the two, so a head time-out below two seconds still holds.
        watched.deadline =
            now + std::min<std::chrono::milliseconds>(limits.headTimeout, fullHouseHeadTimeout);
    }
}

bool ConnectionWatch::makeRoom(MHD_Connection *newcomer) {
    // Busy connections count towards what an address holds, though only idle ones can be chosen
    // below.
    std::unordered_map<std::string, int> held;
    for (const auto &[connection, watched] : connections)
        if (!watched.leaving)
            ++held[watched.address];
    Watched *chosen = nullptr;
    // The number held decides first and idle time only breaks a tie: an idle connection of an
    // address holding 5 goes before one of an address holding 2, even if the latter has idled
    // longer.
    const auto before = [&](const Watched &one, const Watched &other) {
        const int oneHeld = held[one.address];
        const int otherHeld = held[other.address];
        return oneHeld != otherHeld ? oneHeld > otherHeld : one.idleSince < other.idleSince;
    };
    for (auto &[connection, watched] : connections)
        if (connection != newcomer && !watched.answering && !watched.leaving &&
            (!chosen || before(watched, *chosen)))
            chosen = &watched;
    // The false makes started() mark the newcomer as come to a full house.
    if (!chosen)
        return false;
    // Only marked here; closed() erases the entry and lowers the count. The mark also keeps the
    // next newcomer from choosing the same connection again.
    chosen->leaving = true;
    ++leaving;
    ::shutdown(chosen->socket, SHUT_RDWR);
    return true;
}

// Every change of the answering counts goes through here, so the total, the count per address and
// the connection's own flag stay in step.
void ConnectionWatch::set(Watched &watched, std::optional<Clock::time_point> deadline,
                          bool answering) {
    watched.deadline = deadline;
    // Only a real change moves the counts, so answered() followed by closed() takes the request
    // off once.
    if (watched.answering != answering) {
        const int change = answering ? 1 : -1;
        this->answering += change;
        // An address with nothing being answered is erased, so the map doesn't grow with every
        // address ever seen.
        if ((answeringFrom[watched.address] += change) == 0)
            answeringFrom.erase(watched.address);
        watched.answering = answering;
    }
    // Idle time counts from now, and the rate measurement ends with the answer; otherwise
    // cutOverdue() would take the idle connection for a slow reader.
    if (!answering) {
        watched.idleSince = Clock::now();
        watched.windowStart.reset();
    }
    // Wakes waitUntilAnswered(), also when the last request ended by its connection closing.
    if (this->answering == 0)
        allAnswered.notify_all();
}

void ConnectionWatch::setTarget(MHD_Connection *connection, const RequestTarget &target) {
    const std::lock_guard lock(mutex);
    if (const auto found = connections.find(connection); found != connections.end())
        found->second.target = target;
}

void ConnectionWatch::refuseAtOnce(MHD_Connection *connection, const QByteArray &answer) {
    const std::lock_guard lock(mutex);
    const auto found = connections.find(connection);
    if (found == connections.end())
        return;
    // A new connection's buffer takes a small page whole; what does not fit is cut.
    (void)::send(found->second.socket, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL);
    // Cut by the next round of deadlines, not here: a socket shut down while the HTTP layer
    // is still inside this request's reading makes it use a connection it has freed.
    found->second.refused = true;
    found->second.deadline = Clock::now();
}

ConnectionWatch::Arrival ConnectionWatch::headArrived(MHD_Connection *connection) {
    const std::lock_guard lock(mutex);
    const auto found = connections.find(connection);
    if (found == connections.end())
        return {};
    Watched &watched = found->second;
    // Returns before set(), which would clear the deadline that refuseAtOnce() left for
    // cutOverdue() and count a request that has had its answer.
    if (watched.refused)
        return {watched.target, false, false, true};
    set(watched, std::nullopt, true);
    // This request is already in the count, so with a limit of 4 the fifth at the same time is the
    // first found busy.
    return {watched.target, watched.fullHouse,
            answeringFrom[watched.address] > limits.requestsPerAddress, false};
}

void ConnectionWatch::taken(MHD_Connection *connection, qsizetype bytes) {
    const std::lock_guard lock(mutex);
    const auto found = connections.find(connection);
    if (found == connections.end())
        return;
    Watched &watched = found->second;
    // The first report of an answer opens the window at 0 bytes. The figure passed in is the
    // running total of the answer, not what was added since the last call.
    if (!watched.windowStart) {
        watched.windowStart = Clock::now();
        watched.takenAtWindow = 0;
    }
    watched.taken = bytes;
}

void ConnectionWatch::answered(MHD_Connection *connection) {
    const std::lock_guard lock(mutex);
    // The idle time-out set here is the time the next request's head has to arrive, until
    // headArrived() lifts it.
    if (const auto found = connections.find(connection); found != connections.end())
        set(found->second, Clock::now() + limits.idleTimeout, false);
}

void ConnectionWatch::closed(MHD_Connection *connection) {
    const std::lock_guard lock(mutex);
    // The counts are given back before the entry goes, so a connection that ends in the middle of
    // an answer doesn't leave its request counted for good.
    if (const auto found = connections.find(connection); found != connections.end()) {
        set(found->second, std::nullopt, false);
        leaving -= int(found->second.leaving);
        connections.erase(found);
    }
}

void ConnectionWatch::cutOverdue() {
    const Clock::time_point now = Clock::now();
    const std::lock_guard lock(mutex);
    for (auto &[connection, watched] : connections) {
        if (watched.deadline && *watched.deadline <= now) {
            // Cleared so that later rounds don't shut the same socket down again; the entry itself
            // waits for closed().
            watched.deadline.reset();
            ::shutdown(watched.socket, SHUT_RDWR);
        }
        if (watched.windowStart && now - *watched.windowStart >= limits.takeWindow) {
            const double seconds =
                std::chrono::duration<double>(now - *watched.windowStart).count();
            // Measured over the time really passed, as a round may come later than the window's
            // end: at a minimum of 1000 bytes a second, a window checked after 12 seconds needs
            // 12000 bytes.
            if (double(watched.taken - watched.takenAtWindow) < limits.minimumTakeRate * seconds) {
                watched.windowStart.reset();
                ::shutdown(watched.socket, SHUT_RDWR);
            } else {
                // Each window is judged by itself, so a fast start doesn't make up for a later
                // stall.
                watched.windowStart = now;
                watched.takenAtWindow = watched.taken;
            }
        }
    }
}

bool ConnectionWatch::waitUntilAnswered(std::chrono::milliseconds longest) {
    std::unique_lock lock(mutex);
    // The condition is tested before sleeping, so with nothing owed this returns at once. The lock
    // is released during the wait, which lets answered() and closed() go on.
    return allAnswered.wait_for(lock, longest, [this] { return answering == 0; });
}
