// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/web/connectionwatch.h"

#include <algorithm>
#include <sys/socket.h>

namespace {
// How long a newcomer to a full house may take to ask before it is let go.
constexpr std::chrono::seconds fullHouseHeadTimeout{2};
} // namespace

void ConnectionWatch::started(MHD_Connection *connection, int socket) {
    const Clock::time_point now = Clock::now();
    const std::lock_guard lock(mutex);
    Watched &watched = connections[connection] = {socket, now + limits.headTimeout, {}, false, now};
    if (int(connections.size()) - leaving > limits.connections && !makeRoom(connection)) {
        // Told so as soon as it asks; one that never asks leaves room again soon.
        watched.fullHouse = true;
        watched.deadline =
            now + std::min<std::chrono::milliseconds>(limits.headTimeout, fullHouseHeadTimeout);
    }
}

bool ConnectionWatch::makeRoom(MHD_Connection *newcomer) {
    Watched *oldest = nullptr;
    for (auto &[connection, watched] : connections)
        if (connection != newcomer && !watched.answering && !watched.leaving &&
            (!oldest || watched.idleSince < oldest->idleSince))
            oldest = &watched;
    if (!oldest)
        return false;
    oldest->leaving = true;
    ++leaving;
    ::shutdown(oldest->socket, SHUT_RDWR);
    return true;
}

bool ConnectionWatch::cameToFullHouse(MHD_Connection *connection) const {
    const std::lock_guard lock(mutex);
    const auto found = connections.find(connection);
    return found != connections.end() && found->second.fullHouse;
}

void ConnectionWatch::set(MHD_Connection *connection, std::optional<Clock::time_point> deadline,
                          bool answering) {
    const std::lock_guard lock(mutex);
    const auto found = connections.find(connection);
    if (found == connections.end())
        return;
    found->second.deadline = deadline;
    this->answering += int(answering) - int(found->second.answering);
    found->second.answering = answering;
    if (!answering)
        found->second.idleSince = Clock::now();
    if (this->answering == 0)
        allAnswered.notify_all();
}

void ConnectionWatch::headArrived(MHD_Connection *connection) {
    set(connection, std::nullopt, true);
}

void ConnectionWatch::answered(MHD_Connection *connection) {
    set(connection, Clock::now() + limits.idleTimeout, false);
}

void ConnectionWatch::closed(MHD_Connection *connection) {
    set(connection, std::nullopt, false);
    const std::lock_guard lock(mutex);
    if (const auto found = connections.find(connection); found != connections.end()) {
        leaving -= int(found->second.leaving);
        connections.erase(found);
    }
}

void ConnectionWatch::cutOverdue() {
    const Clock::time_point now = Clock::now();
    const std::lock_guard lock(mutex);
    for (auto &[connection, watched] : connections) {
        if (watched.deadline && *watched.deadline <= now) {
            watched.deadline.reset();
            ::shutdown(watched.socket, SHUT_RDWR);
        }
    }
}

bool ConnectionWatch::waitUntilAnswered(std::chrono::milliseconds longest) {
    std::unique_lock lock(mutex);
    return allAnswered.wait_for(lock, longest, [this] { return answering == 0; });
}

void ConnectionWatch::setTarget(MHD_Connection *connection, const RequestTarget &target) {
    const std::lock_guard lock(mutex);
    if (const auto found = connections.find(connection); found != connections.end())
        found->second.target = target;
}

RequestTarget ConnectionWatch::target(MHD_Connection *connection) const {
    const std::lock_guard lock(mutex);
    const auto found = connections.find(connection);
    return found == connections.end() ? RequestTarget{} : found->second.target;
}
