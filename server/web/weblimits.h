// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <chrono>

// What one visitor of the web pages may take. Every limit is a named default; tests
// shorten the time-outs so that they need not wait for them.
struct WebLimits {
    static constexpr int defaultHeadBytes = 8 * 1024;
    static constexpr int defaultUrlBytes = 2 * 1024;
    static constexpr int defaultParameters = 64;
    static constexpr std::chrono::seconds defaultHeadTimeout{10};
    static constexpr std::chrono::seconds defaultIdleTimeout{30};
    static constexpr std::chrono::seconds defaultUnreadStreamTimeout{60};
    static constexpr int defaultMinimumTakeRate = 4 * 1024; // bytes a second
    static constexpr std::chrono::seconds defaultTakeWindow{30};
    static constexpr int defaultConnections = 1024;
    static constexpr int defaultNewcomers = 32;
    static constexpr int defaultRequestsPerAddress = 16;
    static constexpr int defaultStreams = 64;
    static constexpr int defaultStreamsPerAddress = 4;
    static constexpr int defaultWaitingStatistics = 8;
    static constexpr std::chrono::seconds defaultHeartbeat{5};
    static constexpr int defaultAnnouncementBytes = 4 * 1024 * 1024;
    static constexpr std::chrono::seconds defaultKioskPressInterval{1};

    // The request line and the header lines together (431 beyond it).
    int headBytes = defaultHeadBytes;
    // The request target, path and query (414 beyond it).
    int urlBytes = defaultUrlBytes;
    // Query parameters (414 beyond them, before the HTTP layer reads them: it has room
    // only for these in a connection's memory). A page takes three at most.
    int parameters = defaultParameters;
    // From the connection's start until its first request head is complete.
    std::chrono::milliseconds headTimeout = defaultHeadTimeout;
    // From the end of an answer until the next request head is complete, and the longest
    // an answer may wait for the browser to take more of it.
    std::chrono::milliseconds idleTimeout = defaultIdleTimeout;
    // How long an event stream may have bytes waiting that the browser does not take.
    std::chrono::milliseconds unreadStreamTimeout = defaultUnreadStreamTimeout;
    // A large answer must be taken at least this fast, counted over each window, or its
    // connection is closed: a browser reading a few bytes now and then holds no answer.
    int minimumTakeRate = defaultMinimumTakeRate;
    std::chrono::milliseconds takeWindow = defaultTakeWindow;
    int connections = defaultConnections;
    // Taken beyond `connections` only to answer at once: by making room, or with 503.
    int newcomers = defaultNewcomers;
    // Requests being answered from one address, streams included (503 beyond it); its
    // idle connections do not count, they give way when the house is full.
    int requestsPerAddress = defaultRequestsPerAddress;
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
    // One kiosk is served a press at most this often (429 sooner): faster than any
    // customer takes a ticket, slower than a finger that bounces or a screen that repeats
    // a touch, so no press is served twice.
    std::chrono::milliseconds kioskPressInterval = defaultKioskPressInterval;

    // What the HTTP layer keeps for each query parameter it has read (its record of the
    // name and value, rounded up).
    static constexpr int bytesPerParameter = 64;

    // Above this the HTTP layer maps a connection's memory of its own and gives it back
    // to the system at the close; below it the memory stays with the program's heap.
    static constexpr int mappedConnectionMemory = 32 * 1024 + 4096;

    // The memory of one connection: room for the longest head, the answer's head and the
    // records of the parameters allowed, mapped of its own so that a crowd that leaves
    // leaves nothing behind. A head that does not fit is refused by the HTTP layer
    // itself (414 or 431) before the pages see it, so a never-ending header line costs
    // no more than this. A connection kept between requests has all of it cleared each
    // time, so it is what each one costs.
    int connectionMemory() const {
        return std::max(2 * headBytes + 8 * 1024 + parameters * bytesPerParameter,
                        mappedConnectionMemory);
    }
};
