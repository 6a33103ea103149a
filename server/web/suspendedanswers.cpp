// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/web/suspendedanswers.h"

#include <list>
#include <microhttpd.h>

bool SuspendedAnswers::suspend(MHD_Connection *connection) {
    {
        const std::lock_guard lock(mutex);
        if (ended)
            return false;
        requests.emplace(connection, std::nullopt);
    }
    // Suspended before the request goes on, so its answer can never wake it too early.
    MHD_suspend_connection(connection);
    return true;
}

void SuspendedAnswers::finish(MHD_Connection *connection, HttpAnswer answer) {
    {
        const std::lock_guard lock(mutex);
        const auto found = requests.find(connection);
        if (ended || found == requests.end())
            return;
        found->second = std::move(answer);
    }
    MHD_resume_connection(connection);
}

bool SuspendedAnswers::asked(MHD_Connection *connection) const {
    const std::lock_guard lock(mutex);
    return requests.contains(connection);
}

std::optional<HttpAnswer> SuspendedAnswers::take(MHD_Connection *connection) {
    const std::lock_guard lock(mutex);
    const auto found = requests.find(connection);
    if (found == requests.end())
        return std::nullopt;
    // The answer itself is moved out, not the optional holding it: moving the optional
    // whole makes GCC's optimiser warn, wrongly, of a byte array read before it is set.
    if (!found->second) {
        requests.erase(found);
        return std::nullopt;
    }
    HttpAnswer answer = std::move(*found->second);
    requests.erase(found);
    return answer;
}

void SuspendedAnswers::forget(MHD_Connection *connection) {
    const std::lock_guard lock(mutex);
    requests.erase(connection);
}

qsizetype SuspendedAnswers::size() const {
    const std::lock_guard lock(mutex);
    return qsizetype(requests.size());
}

bool SuspendedAnswers::stopped() const {
    const std::lock_guard lock(mutex);
    return ended;
}

void SuspendedAnswers::stop(const HttpAnswer &answer) {
    std::list<MHD_Connection *> waiting;
    {
        const std::lock_guard lock(mutex);
        if (ended)
            return;
        ended = true;
        for (auto &[connection, made] : requests) {
            if (!made) {
                made = answer;
                waiting.push_back(connection);
            }
        }
    }
    for (MHD_Connection *connection : waiting)
        MHD_resume_connection(connection);
}
