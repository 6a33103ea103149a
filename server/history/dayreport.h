#pragma once

#include <optional>
#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>

// The figures of one office day, computed in SQL from the ticket history. The
// --report printer and the statistics page both read them from here.
struct DayReport {
    // Waiting times in seconds from issue to the counter taking the ticket: the median
    // and the 90th percentile (nearest rank), empty when no ticket was served.
    struct WaitTimes {
        std::optional<double> median;
        std::optional<double> p90;
    };
    // The hour (0 to 23) with the most tickets, and how many; hour -1 when none.
    struct BusiestHour {
        int hour = -1;
        int tickets = 0;
    };

    // One service (printer button and queue), or all of them together (index -1).
    struct Service {
        int index = -1;
        int issued = 0;
        int served = 0;
        int deleted = 0;
        // Issued that day and never taken by a counter.
        int waiting = 0;
        WaitTimes wait;
        // By tickets issued.
        BusiestHour busiest;
    };

    // One counter: what its clerk did that day.
    struct Counter {
        int index = 0;
        // Tickets taken from the queue with "next customer".
        int served = 0;
        int called = 0;
        int repeated = 0;
        int deleted = 0;
        // Announcements of its calls sent to the displays.
        int announced = 0;
        // Of the tickets it took.
        WaitTimes wait;
        // By tickets taken.
        BusiestHour busiest;
    };

    QDate day;
    // The services with tickets that day, by index, then the total.
    QList<Service> services;
    // The counters that did anything that day, by index.
    QList<Counter> counters;
};

// Reads the day's figures; empty with `error` set when the history can't be read.
std::optional<DayReport> readDayReport(const QSqlDatabase &db, QDate day, QString &error);
