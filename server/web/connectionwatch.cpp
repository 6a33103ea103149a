// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/web/connectionwatch.h"

#include <sys/socket.h>

void ConnectionWatch::started(MHD_Connection *connection, int socket) {
    const std::lock_guard lock(mutex);
    connections[connection] = {socket, Clock::now() + limits.headTimeout, {}};
}

void ConnectionWatch::setDeadline(MHD_Connection *connection,
                                  std::optional<Clock::time_point> deadline) {
    const std::lock_guard lock(mutex);
    if (const auto found = connections.find(connection); found != connections.end())
        found->second.deadline = deadline;
}

void ConnectionWatch::headArrived(MHD_Connection *connection) {
    setDeadline(connection, std::nullopt);
}

void ConnectionWatch::answered(MHD_Connection *connection) {
    setDeadline(connection, Clock::now() + limits.idleTimeout);
}

void ConnectionWatch::closed(MHD_Connection *connection) {
    const std::lock_guard lock(mutex);
    connections.erase(connection);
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
