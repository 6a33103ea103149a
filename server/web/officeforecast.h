// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/core/counterrouting.h"
#include "server/web/durationsample.h"

#include <array>
#include <QList>
#include <vector>

// What the office knows at one moment about the calling to come: every waiting ticket,
// each counter's clerk, how fast new tickets come and which counters serve what.
struct OfficeNow {
    static constexpr int counterCount = CounterRouting::counterCount;

    struct Waiting {
        quint8 queue = 0;
        CounterRouting::Head head;
        quint16 ticket = 0;
    };
    struct Clerk {
        // A clerk's terminal polls from this counter: it takes customers.
        bool present = false;
        // The counter's latest take; 0: none today, the clerk is free.
        qint64 lastTakeMs = 0;
        // Till when the clerk is known to have still been serving that customer, because a
        // customer for this counter waited untaken (the forecast sees that of the waiting
        // ones itself); 0 or before the take: not known.
        qint64 busyThroughMs = 0;
    };

    CounterRouting routing;
    // Every waiting ticket; within a queue, in the order the queue gives them out.
    QList<Waiting> waiting;
    std::array<Clerk, counterCount> clerks{};
    // New tickets a minute into each queue.
    std::array<double, counterCount> arrivalsPerMinute{};
    qint64 nowMs = 0;
};

// How long the office's steps take: from a take to the same counter's next take while
// customers wait (a service, then the poll that finds the next), and from a take to its
// call going out to the display units.
struct OfficePace {
    DurationSample service;
    DurationSample callDelay;
};

// When a ticket will be called, worked out by playing the office on from now many times
// over: each present clerk finishes the customer at the counter (a service known to have
// lasted at least as long as the clerk was seen busy), then takes tickets as the counters'
// routing gives them, priority services and their limit included, while new tickets come
// in at random at the office's pace; only those of a service that goes first somewhere can
// pass a waiting ticket, so only they are played.
class OfficeForecast {
public:
    // A free clerk takes a waiting customer at the terminal's next poll, a second at most
    // after, and a little more for the answer: a customer for a counter untaken this long
    // shows its clerk busy.
    static constexpr qint64 takenWithinMs = 1500;

    OfficeForecast(const OfficeNow &office, const OfficePace &pace);

    // The waits, in milliseconds from now until its first call, of the ticket of `queue`
    // at place `order` of the day's issue order over `runs` plays of the day; a ticket
    // not waiting is a new one issued now at the end of `queue`. Empty when no present
    // clerk serves the queue or the office has no pace.
    std::vector<qint64> waits(quint8 queue, quint32 order, int runs, quint32 seed) const;
    // The median of those waits.
    std::optional<qint64> medianWaitMs(quint8 queue, quint32 order, int runs, quint32 seed) const;

private:
    static constexpr int queueCount = OfficeNow::counterCount;
    // What is known of a clerk's customer: served since `sinceMs` (0: the clerk is free),
    // for at least `forMs`.
    struct Busy {
        qint64 sinceMs = 0;
        qint64 forMs = 0;
    };
    // What every play starts from: each queue's waiting tickets in order, the ticket
    // asked about among them (`order`), the latest place in the day's order given, the
    // queues whose new tickets can pass a waiting one, and each clerk's customer.
    struct Start {
        std::array<std::vector<CounterRouting::Head>, queueCount> waiting;
        quint32 order = 0;
        quint32 lastOrder = 0;
        std::array<bool, queueCount> goesFirst{};
        std::array<Busy, queueCount> busy{};
    };
    Start startFor(quint8 queue, quint32 order) const;
    // One play of the day; nothing when the ticket is never taken.
    std::optional<qint64> play(quint8 queue, const Start &start, std::mt19937 &random) const;

    const OfficeNow &office;
    const OfficePace &pace;
};
