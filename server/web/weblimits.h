// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>

// What one visitor of the web pages may take. Every limit is a named default; tests
// shorten the time-outs so that they need not wait for them.
struct WebLimits {
    static constexpr int defaultHeadBytes = 8 * 1024;
    static constexpr int defaultUrlBytes = 2 * 1024;
    static constexpr std::chrono::seconds defaultHeadTimeout{10};
    static constexpr std::chrono::seconds defaultIdleTimeout{30};
    static constexpr std::chrono::seconds defaultUnreadStreamTimeout{60};
    static constexpr int defaultConnections = 256;
    static constexpr int defaultConnectionsPerAddress = 16;
    static constexpr int defaultStreams = 64;
    static constexpr int defaultStreamsPerAddress = 4;
    static constexpr int defaultWaitingStatistics = 8;
    static constexpr std::chrono::seconds defaultHeartbeat{5};
    static constexpr int defaultAnnouncementBytes = 4 * 1024 * 1024;

    // The request line and the header lines together (431 beyond it).
    int headBytes = defaultHeadBytes;
    // The request target, path and query (414 beyond it).
    int urlBytes = defaultUrlBytes;
    // From the connection's start until its first request head is complete.
    std::chrono::milliseconds headTimeout = defaultHeadTimeout;
    // From the end of an answer until the next request head is complete, and the longest
    // an answer may wait for the browser to take more of it.
    std::chrono::milliseconds idleTimeout = defaultIdleTimeout;
    // How long an event stream may have bytes waiting that the browser does not take.
    std::chrono::milliseconds unreadStreamTimeout = defaultUnreadStreamTimeout;
    int connections = defaultConnections;
    int connectionsPerAddress = defaultConnectionsPerAddress;
    int streams = defaultStreams;
    int streamsPerAddress = defaultStreamsPerAddress;
    // Statistics requests waiting for the history reader; more get 503.
    int waitingStatistics = defaultWaitingStatistics;
    // A heartbeat on every stream this often, which also finds streams whose peer has gone;
    // a page that misses two of them says the link is down and connects again.
    std::chrono::milliseconds heartbeat = defaultHeartbeat;
    // The samples of one announcement the board plays: over two minutes of sound, where a
    // call takes a few seconds, so that no sample list can make an answer of hundreds of MB.
    int announcementBytes = defaultAnnouncementBytes;

    // The memory of one connection: room for the longest head and the answer's head.
    // A head that does not fit is refused by the HTTP layer itself (414 or 431) before
    // the pages see it, so a never-ending header line costs no more than this.
    int connectionMemory() const { return 2 * headBytes + 8 * 1024; }
};
