// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "officeclerk.h"
#include "server/web/officeforecast.h"

#include <functional>
#include <optional>
#include <QHash>
#include <QList>

// The best a shown estimate could do on the day: knowing the day's true distribution of
// the clerks' service times and breaks, how late its calls went out after their takes,
// how fast customers came, and what the server knows when a ticket is printed (every
// waiting ticket, each counter's latest take and whether a customer for it has waited
// untaken since), the whole minutes off by the least on average, found from many plays of
// the office from that moment. The rest of the error is chance, which no estimate can know.
class EstimateFloor {
public:
    struct Day {
        CounterRouting routing;
        QList<OfficeClerk::Take> takes; // in the order taken
        QHash<int, qint64> printedAtMs;
        QHash<int, int> buttonOf;
        // Customers a minute into each of the services pressed, at a moment of the day.
        std::function<double(qint64 atMs)> customersPerMinute;
        int services = 0;
        // The clerks take nobody after this: a ticket not taken by then is not judged.
        qint64 lastTakesMs = 0;
    };
    EstimateFloor(Day day, OfficePace truePace);

    struct Judged {
        // The floor's error on this ticket, and what its own plays expected it to be:
        // their mean and variance over the plays in which the ticket was taken within the
        // day too, as only such tickets are judged.
        double errorSeconds = 0;
        double expectedErrorSeconds = 0;
        double expectedVariance = 0;
    };
    // The ticket printed with the day's number `ticket` that waited `waitSeconds`;
    // nothing when the server's knowledge leaves no clerk to serve it.
    std::optional<Judged> judge(int ticket, double waitSeconds) const;

private:
    // What the server knew when the ticket was printed.
    OfficeNow officeAt(qint64 atMs) const;
    // The ticket's waits in the plays of the office from its print on.
    std::vector<qint64> playedWaits(int ticket, qint64 printedAt, quint8 queue) const;

    const Day day;
    const OfficePace pace;
    QHash<int, quint32> printOrder;
    QHash<int, qint64> takenAtMs;
};
