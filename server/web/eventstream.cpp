// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/web/eventstream.h"

#include "server/web/httpanswer.h"

#include <algorithm>
#include <cstring>
#include <microhttpd.h>
#include <sys/socket.h>

EventStream::EventStream(const WebLimits &limits) : limits(limits) {}

EventStream::~EventStream() = default;

QByteArray EventStream::beat() const {
    return QByteArrayLiteral("event: beat\ndata: ") +
           QByteArray::number(qint64(limits.heartbeat.count())) + QByteArrayLiteral("\n\n");
}

MHD_Response *EventStream::open(MHD_Connection *connection, const QHostAddress &peer) {
    Client *client = nullptr;
    {
        const std::lock_guard lock(mutex);
        const auto fromPeer =
            std::count_if(clients.begin(), clients.end(),
                          [&](const Client &other) { return other.peer == peer; });
        if (stopped || int(clients.size()) >= limits.streams ||
            fromPeer >= limits.streamsPerAddress)
            return nullptr;
        // The page reconnects two seconds after the stream is cut, and learns at once how
        // often the heartbeat comes.
        client = &clients.emplace_back(Client{this, connection, peer, 0, beatGeneration,
                                              QByteArrayLiteral("retry: 2000\n\n") + beat()});
    }
    MHD_Response *response = MHD_create_response_from_callback(
        MHD_SIZE_UNKNOWN, 4096, &EventStream::read, client, &EventStream::release);
    if (!response) {
        release(client);
        return nullptr;
    }
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE,
                            "text/event-stream; charset=utf-8");
    // One stream per connection: nothing else is read from it.
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
    addCommonHeaders(response);
    // Counted by time, not bytes: the kernel's buffers hide what waits unsent, but the
    // HTTP layer times out a connection whose bytes have not moved for this long.
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(limits.unreadStreamTimeout);
    MHD_set_connection_option(connection, MHD_CONNECTION_OPTION_TIMEOUT,
                              unsigned(std::max<qint64>(1, seconds.count())));
    // A small send buffer: a browser that stops reading holds little of the kernel's
    // memory, and its stream stops moving (and times out) soon.
    if (const MHD_ConnectionInfo *info =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD)) {
        const int sendBuffer = sendBufferBytes;
        ::setsockopt(info->connect_fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    }
    return response;
}

ssize_t EventStream::read(void *client, uint64_t, char *buffer, size_t room) {
    Client &self = *static_cast<Client *>(client);
    EventStream &stream = *self.stream;
    const std::lock_guard lock(stream.mutex);
    if (stream.stopped)
        return MHD_CONTENT_READER_END_WITH_ERROR;
    if (self.sent == self.pending.size()) {
        self.pending.clear();
        self.sent = 0;
        if (self.sentBoard < stream.boardGeneration) {
            // The board's JSON is compact, so it is one data line.
            self.pending = QByteArrayLiteral("data: ") + stream.board + QByteArrayLiteral("\n\n");
            self.sentBoard = stream.boardGeneration;
            self.sentBeat = stream.beatGeneration;
        } else if (self.sentBeat < stream.beatGeneration) {
            self.pending = stream.beat();
            self.sentBeat = stream.beatGeneration;
        } else {
            // Under the lock, so a board published now finds it suspended and wakes it.
            self.suspended = true;
            MHD_suspend_connection(self.connection);
            return 0;
        }
    }
    const size_t count = std::min(room, size_t(self.pending.size() - self.sent));
    std::memcpy(buffer, self.pending.constData() + self.sent, count);
    self.sent += qsizetype(count);
    return ssize_t(count);
}

void EventStream::release(void *client) {
    Client *self = static_cast<Client *>(client);
    EventStream &stream = *self->stream;
    const std::lock_guard lock(stream.mutex);
    stream.clients.remove_if([self](const Client &other) { return &other == self; });
}

std::list<MHD_Connection *> EventStream::takeSuspended() {
    std::list<MHD_Connection *> connections;
    for (Client &client : clients)
        if (std::exchange(client.suspended, false))
            connections.push_back(client.connection);
    return connections;
}

void EventStream::resumeAll(const std::list<MHD_Connection *> &connections) {
    for (MHD_Connection *connection : connections)
        MHD_resume_connection(connection);
}

void EventStream::publish(const QByteArray &newBoard) {
    std::list<MHD_Connection *> waking;
    {
        const std::lock_guard lock(mutex);
        board = newBoard;
        ++boardGeneration;
        waking = takeSuspended();
    }
    resumeAll(waking);
}

void EventStream::heartbeat() {
    std::list<MHD_Connection *> waking;
    {
        const std::lock_guard lock(mutex);
        ++beatGeneration;
        waking = takeSuspended();
    }
    resumeAll(waking);
}

void EventStream::stop() {
    std::list<MHD_Connection *> waking;
    {
        const std::lock_guard lock(mutex);
        stopped = true;
        waking = takeSuspended();
    }
    resumeAll(waking);
}

int EventStream::clientCount() const {
    const std::lock_guard lock(mutex);
    return int(clients.size());
}
