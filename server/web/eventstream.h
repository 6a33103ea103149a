// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/web/weblimits.h"

#include <list>
#include <mutex>
#include <QByteArray>
#include <QHostAddress>
#include <sys/types.h>

struct MHD_Connection;
struct MHD_Response;

// The board's server-sent event stream. Every open stream gets the newest board as one
// event; a browser that is behind skips the boards it missed and gets the newest, so a
// slow browser costs at most one board of memory. A stream with nothing to send is
// suspended in the HTTP layer and woken by the next board or heartbeat; the heartbeat
// also finds streams whose browser has gone (a suspended connection does not notice).
// The heartbeat is an event of its own ("beat", with its interval in milliseconds), so
// that a page notices a link that stopped passing traffic when two of them are missing.
//
// Thread-safe: the HTTP thread opens and feeds the streams, another thread publishes.
class EventStream {
public:
    explicit EventStream(const WebLimits &limits);

    // The kernel's send buffer of a stream's connection: many boards, yet little memory.
    static constexpr int sendBufferBytes = 32 * 1024;
    ~EventStream();
    EventStream(const EventStream &) = delete;
    EventStream &operator=(const EventStream &) = delete;

    // On the HTTP thread: the response that streams the board to this connection, or
    // nullptr when the limits (in all, from this address) are reached.
    MHD_Response *open(MHD_Connection *connection, const QHostAddress &peer);
    // The whole board as the next event of every stream.
    void publish(const QByteArray &board);
    // A heartbeat event on every stream.
    void heartbeat();
    // Ends every stream and opens no more; call before the HTTP layer stops.
    void stop();

    int clientCount() const;

private:
    struct Client {
        EventStream *stream;
        MHD_Connection *connection;
        QHostAddress peer;
        quint64 sentBoard = 0;
        quint64 sentBeat = 0;
        QByteArray pending;
        qsizetype sent = 0;
        bool suspended = false;
    };
    // The heartbeat event.
    QByteArray beat() const;
    static ssize_t read(void *client, uint64_t position, char *buffer, size_t room);
    static void release(void *client);
    // Takes the connections of the suspended streams off the list, for resuming
    // outside the lock (a suspended connection can't close meanwhile).
    std::list<MHD_Connection *> takeSuspended();
    static void resumeAll(const std::list<MHD_Connection *> &connections);

    const WebLimits limits;
    mutable std::mutex mutex;
    std::list<Client> clients;
    QByteArray board; // none until the first is published
    quint64 boardGeneration = 0;
    quint64 beatGeneration = 0;
    bool stopped = false;
};
