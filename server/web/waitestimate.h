// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <array>
#include <optional>
#include <QDate>
#include <QDateTime>

static constexpr int recentServiceTimes = 10;

// How fast one counter takes its customers today, as far as the day has shown it: the
// moment of its latest take and its recent service times. A plain value, so the web
// pages can work out a wait on their own thread at the moment they are asked.
struct ServicePace {
    // 0: no take today.
    qint64 lastTakeMs = 0;
    // Since when a customer has waited that the counter did not take: the latest take
    // when customers still waited after it, else the first ticket issued after it; 0 while
    // nobody waits.
    qint64 dueSinceMs = 0;
    // The recent service times, outliers capped, topped up with the starting service time
    // while the day has shown too few; none without either.
    std::array<qint64, recentServiceTimes> times{};
    int count = 0;

    bool known() const { return count > 0; }
    // Their mean.
    qint64 serviceMs() const;
    // The wait of a ticket with `ahead` tickets before it at `nowMs`: what is left of
    // the customer at the counter now, then one mean service time for each ticket
    // ahead. What is left is measured on the recent service times against the time
    // since the latest take: with tickets ahead, or customers waiting ever since that
    // take, the clerk is surely still busy, so it is the mean of what the longer ones had
    // left; otherwise the clerk may already be free, so the shorter ones count as nothing
    // left. A counter that has let a customer wait untaken for longer than a mean service
    // time is slower than its pace says (a long case, a clerk away): it is expected to
    // stay as long again as it is overdue, so the estimate grows while nobody is called
    // instead of standing still.
    std::optional<qint64> waitMs(int ahead, qint64 nowMs) const;
    // The same as shown to people: whole minutes, rounded; 0 is under half a minute (a
    // ticket about to be called), which the pages show as "1 percen belül".
    std::optional<int> waitMinutes(int ahead, qint64 nowMs) const;
};

// The estimated wait of each service, learnt from today's takes, and until today has
// shown enough of them, from a starting service time (web.ini's `servicetime`). Queue n is served
// by counter n alone, so the time from one take of a queue to its next is one customer's service at
// that counter, but only when the queue still had customers after the earlier take: otherwise the
// clerk may have waited for the next customer to come. The recent service times are averaged, each
// capped at a few times their median, so that one long break does not make every estimate of the
// afternoon too long.
class WaitEstimate {
public:
    static constexpr int queueCount = 8;
    // Fewer service times than this today: the starting service time fills the rest.
    static constexpr int fewestServiceTimes = 3;
    // No service time counts for more than this many times the median of the recent ones.
    static constexpr int outlierFactor = 3;

    // Counter `queue` took the oldest ticket of its queue at `at`, and `waitingAfter`
    // tickets still waited behind it. A take on another day than the ones before starts
    // the day afresh: only today's takes count.
    void take(int queue, const QDateTime &at, int waitingAfter);
    // A ticket was issued into `queue` at `at` (or waited there when the server started).
    void issued(int queue, const QDateTime &at);
    // The service time assumed until today has shown its own; 0: no estimate until then.
    void setStartingServiceMs(qint64 ms) { startingServiceMs = std::max<qint64>(0, ms); }
    // Forgets the day (a new office day).
    void reset();

    // The queue's pace on `today`; unknown with too few service times and no starting one.
    ServicePace pace(int queue, QDate today) const;

private:
    // Starts the day of `at` afresh unless it is the day already followed.
    void follow(QDate date);

    struct Queue {
        qint64 lastTakeMs = 0;
        qint64 dueSinceMs = 0;
        int waitingAfterLast = 0;
        bool taken = false;
        std::array<qint64, recentServiceTimes> recent{};
        int serviceTimes = 0; // today's, all of them
    };

    QDate day;
    std::array<Queue, queueCount> queues{};
    qint64 startingServiceMs = 0;
};
