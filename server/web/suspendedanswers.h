// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/web/httpanswer.h"

#include <mutex>
#include <optional>
#include <unordered_map>

struct MHD_Connection;

// Requests whose connections are suspended while another thread makes their answers:
// each waits here until its answer comes, which wakes its connection, and the HTTP layer
// then takes it. A stop answers every one still waiting and takes no more.
class SuspendedAnswers {
public:
    // On the HTTP thread: suspends the connection until its answer; false once stopped.
    bool suspend(MHD_Connection *connection);
    // From any thread: the answer of a waiting request, which wakes its connection; one
    // forgotten meanwhile, or a stop first, and it is dropped.
    void finish(MHD_Connection *connection, HttpAnswer answer);
    // Whether the connection waits here for an answer, or has one to take.
    bool asked(MHD_Connection *connection) const;
    // The answer made for the connection (nothing when none came), forgetting it.
    std::optional<HttpAnswer> take(MHD_Connection *connection);
    void forget(MHD_Connection *connection);
    qsizetype size() const;
    bool stopped() const;
    // Answers every request still waiting with `answer` and wakes it; later ones are
    // refused by suspend().
    void stop(const HttpAnswer &answer);

private:
    mutable std::mutex mutex;
    // Per asking connection: nothing yet while its answer is being made.
    std::unordered_map<MHD_Connection *, std::optional<HttpAnswer>> requests;
    bool ended = false;
};
