// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <array>
#include <optional>
#include <QDate>
#include <QDateTime>

// How long one counter takes its customers today, as far as the day has shown it: the
// moment of its latest take and the spread of its service times. A plain value, so the
// web pages can work out a wait on their own thread at the moment they are asked.
//
// Service times are taken to be log-normal (most are near a typical time, a few take much
// longer), given by the mean and the spread of their logarithms. A wait is a sum of such
// times, skewed the same way, and the time shown is its median: the value a wait is as
// likely to fall short of as to pass, which is off by the least on average.
struct ServicePace {
    // 0: no take today.
    qint64 lastTakeMs = 0;
    // Since when a customer has waited that the counter did not take: the latest take
    // when customers still waited after it, else the first ticket issued after it; 0 while
    // nobody waits.
    qint64 dueSinceMs = 0;
    // The service times in milliseconds: the mean and the standard deviation of their
    // natural logarithms; a spread of 0 means no pace is known.
    double logMean = 0;
    double logSpread = 0;

    bool known() const { return logSpread > 0; }
    // The mean service time.
    qint64 serviceMs() const;
    // The median wait of a ticket with `ahead` tickets before it at `nowMs`: what is left
    // of the customer at the counter now, then one service time for each ticket ahead.
    // With tickets ahead, or customers waiting ever since the latest take, the clerk is
    // surely still busy, so what is left is a service time known to be longer than the
    // time since that take; otherwise the clerk may already be free. A counter that has
    // let a customer wait untaken for longer than a mean service time is slower than its
    // pace says (a long case, a clerk away): it is expected to stay as long again as it
    // is overdue, so the estimate grows while nobody is called instead of standing still.
    std::optional<qint64> waitMs(int ahead, qint64 nowMs) const;
    // The same as shown to people: whole minutes, rounded; 0 is under half a minute (a
    // ticket about to be called), which the pages show as "1 percen belül".
    std::optional<int> waitMinutes(int ahead, qint64 nowMs) const;
};

// The estimated wait of each service, learnt from today's takes, and until today has
// shown enough of them, from a starting service time (web.ini's `servicetime`). Queue n
// is served by counter n alone, so the time from one take of a queue to its next is one
// customer's service at that counter, but only when the queue still had customers after
// the earlier take: otherwise the clerk may have waited for the next customer to come.
//
// One counter shows few service times in a morning, too few to tell its pace from chance,
// so each counter's pace leans on the whole office's: the latest service times of every
// counter give the office's typical time and spread, and a counter's own times move its
// typical time away from the office's as they come, counting as much as the office's once
// it has shown `ownWeight` of them. Each time is capped at a few times the median of the
// recent ones, so that one long break does not make every estimate of the afternoon too
// long.
class WaitEstimate {
public:
    static constexpr int queueCount = 8;
    // The office's pace: its latest this many service times, with the starting service
    // time counting as `startingWeight` of them.
    static constexpr int officeServiceTimes = 30;
    static constexpr int startingWeight = 3;
    // A counter's own latest service times, and how many of them weigh as much as the
    // office's pace.
    static constexpr int ownServiceTimes = 10;
    static constexpr int ownWeight = 10;
    // Fewer service times than this in the office, and no starting time: no estimate.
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

    // The latest service times of a counter or of the office, oldest overwritten first.
    template <int size> struct RecentTimes {
        std::array<qint64, size> times{};
        int count = 0; // all of today's
        void add(qint64 ms) { times[size_t(count++ % size)] = ms; }
        int kept() const { return std::min(count, size); }
    };

    struct Queue {
        qint64 lastTakeMs = 0;
        qint64 dueSinceMs = 0;
        int waitingAfterLast = 0;
        bool taken = false;
        RecentTimes<ownServiceTimes> own;
    };

    QDate day;
    std::array<Queue, queueCount> queues{};
    RecentTimes<officeServiceTimes> office;
    qint64 startingServiceMs = 0;
};
