// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <array>
#include <optional>
#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>

// The figures of one office day from the ticket history. The --report printer and the
// statistics page both read them from here, so they agree figure for figure.
//
// A ticket counts as called when the first announcement of its call actually went out
// to the displays, whether a counter took it with "next customer" or called it by its
// number. Its wait runs from its issue to that first call.
struct DayReport {
    // The median and the 90th percentile (nearest rank) of some durations, in seconds;
    // empty when there were none.
    struct Durations {
        std::optional<double> median;
        std::optional<double> p90;
    };
    // The hour (0 to 23) with the most tickets, and how many; hour -1 when none.
    struct BusiestHour {
        int hour = -1;
        int tickets = 0;
    };

    // One service (printer button and queue), or all of them together (index -1), by
    // the tickets issued for it that day.
    struct Service {
        int index = -1;
        int issued = 0;
        int called = 0;
        // Taken from the queue by a counter with "next customer".
        int taken = 0;
        // Whose call a counter deleted.
        int deleted = 0;
        // Whose customer a counter sent on to another service.
        int transferred = 0;
        int neverCalled = 0;
        // Still in the queue; only known for today, empty for other days.
        std::optional<int> waitingNow;
        Durations wait;
        // By tickets issued.
        BusiestHour busiest;
    };

    // One counter: what its clerk did that day.
    struct Counter {
        int index = 0;
        // Tickets issued that day whose first call was this counter's.
        int calls = 0;
        // Tickets taken from the queue with "next customer".
        int taken = 0;
        int calledByNumber = 0;
        int repeated = 0;
        int deleted = 0;
        // Customers it sent on to another service.
        int transferred = 0;
        // Announcements of its calls that went out to the displays.
        int announced = 0;
        // Of the tickets whose first call was this counter's.
        Durations wait;
        // From each call of this counter (the first announcement of a ticket it called)
        // to its next call.
        Durations service;
        // By calls.
        BusiestHour busiest;
    };

    QDate day;
    // The services with tickets that day, by index, then the total.
    QList<Service> services;
    // The counters that did anything that day, by index.
    QList<Counter> counters;
};

// Tickets or calls counted by the hour of the day, for the busiest hour.
class HourCounts {
public:
    void add(int hour) {
        if (hour >= 0 && hour < int(counts.size()))
            ++counts[hour];
    }
    DayReport::BusiestHour busiest() const {
        const auto most = std::max_element(counts.begin(), counts.end());
        if (*most == 0)
            return {};
        return {int(most - counts.begin()), *most};
    }

private:
    std::array<int, 24> counts{};
};

// Reads the figures of `day`; `today` decides whether the tickets still waiting are
// known. Empty with `error` set when the history can't be read.
std::optional<DayReport> readDayReport(const QSqlDatabase &db, QDate day, QDate today,
                                       QString &error);

// The median (the mean of the middle two of an even count) and the nearest-rank 90th
// percentile of `samples`, in seconds; the order of `samples` does not matter.
DayReport::Durations durationsOf(QList<double> samples);
