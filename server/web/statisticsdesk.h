// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/core/officenames.h"
#include "server/web/httpanswer.h"
#include "server/web/suspendedanswers.h"
#include "server/web/weblimits.h"

#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <QDate>
#include <QString>
#include <QThread>
#include <unordered_set>

struct MHD_Connection;
class CityReportSource;

// Makes the statistics pages on a thread of its own, one at a time, from the history on
// a read-only connection that only that thread opens, uses and closes. The asking
// connection is suspended meanwhile, so neither the calling nor the other pages wait for
// a large day; a bounded number of requests wait their turn, further ones get 503. The
// city's page is made on a second thread of its own with one shared connection to the
// city's database, so a centre that is slow or hangs never holds the office's own pages.
class StatisticsDesk {
public:
    StatisticsDesk(const WebLimits &limits, const QString &historyPath);
    ~StatisticsDesk();
    StatisticsDesk(const StatisticsDesk &) = delete;
    StatisticsDesk &operator=(const StatisticsDesk &) = delete;

    // On the HTTP thread: the answer at once when one of the same page made moments ago
    // serves (503 when too many wait already); else nothing yet: starts making the page
    // (or CSV) of `day` for the connection and suspends it until the answer is ready.
    std::optional<HttpAnswer> take(MHD_Connection *connection, QDate day, bool csv,
                                   const OfficeNames &names);
    // The same for the city's page of `day` (/city), read from the city's database.
    std::optional<HttpAnswer> takeCity(MHD_Connection *connection, QDate day);
    // Whether the connection asked for a page here that it has not yet been given.
    bool asked(MHD_Connection *connection) const;
    // The answer made for the connection, once it is ready (503 when the desk stopped
    // first); forgets the request.
    HttpAnswer takeAnswer(MHD_Connection *connection);
    // Forgets a request whose connection ended.
    void forget(MHD_Connection *connection);
    // Answers every request still waiting, the one being made too, with 503 and wakes
    // their connections; later requests get 503 at once. While the HTTP layer runs.
    void stop();
    // Ends the thread once the page being made is done; after the HTTP layer has
    // stopped, which posts requests to it.
    void close();

    // The answer to a request that finds too many waiting.
    static HttpAnswer busyAnswer();

    // How long a page made serves others who ask for the same: a crowd asking for a large
    // day shares one answer (each connection takes it in pieces) instead of a copy each.
    static constexpr std::chrono::seconds shared{5};

private:
    using Clock = std::chrono::steady_clock;
    struct Made {
        QDate day;
        bool csv = false;
        Clock::time_point at;
        HttpAnswer answer;
    };
    // Under the lock: a fresh answer of the page, if one was made.
    std::optional<HttpAnswer> madeRecently(QDate day, bool csv);
    HttpAnswer make(QDate day, bool csv, const OfficeNames &names);
    // Suspends the connection and has `make` run on the desk's thread for its answer;
    // 503 at once when the desk stopped or too many wait already.
    std::optional<HttpAnswer> queueRequest(MHD_Connection *connection, QObject *maker,
                                           std::function<HttpAnswer()> make);

    const WebLimits limits;
    const QString historyPath;
    QThread thread;
    std::unique_ptr<QObject> reader; // lives on `thread`; runs the requests in turn
    QThread cityThread;
    std::unique_ptr<QObject> cityReader; // lives on `cityThread`
    // Made, used and ended on `cityThread` only.
    std::unique_ptr<CityReportSource> citySource;
    // Every asking connection, suspended while its page is being made.
    SuspendedAnswers requests;
    mutable std::mutex mutex;
    // Those of them asking for the city's page: they wait in a line of their own.
    std::unordered_set<MHD_Connection *> cityRequests;
    std::list<Made> recent; // newest first, a few
};
