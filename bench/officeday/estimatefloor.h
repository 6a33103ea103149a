// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "officeclerk.h"

#include <QHash>
#include <QList>

// The best a shown estimate could do on the day: knowing the clerks' true distribution of
// service times and what the server knows when a ticket is printed (the tickets ahead,
// the time since its counter's latest take, whether customers waited after that take),
// the whole minutes that are off by the least on average, found from many simulated
// waits. The rest of the error is chance, which no estimate can know.
class EstimateFloor {
public:
    EstimateFloor(const QList<OfficeClerk::Take> &takes, const QHash<int, qint64> &printedAtMs,
                  double medianServiceSeconds, double serviceSpread);

    // The error in seconds of the best whole minutes for the ticket printed at
    // `atMs` with `ahead` before it, which waited `waitSeconds`; taken by
    // `counter`.
    double error(int counter, qint64 atMs, int ahead, double waitSeconds);

private:
    // The minutes that are off by the least from the waits simulated for this moment.
    int bestMinutes(int counter, qint64 atMs, int ahead);

    const QList<OfficeClerk::Take> &takes;
    const QHash<int, qint64> &printedAt;
    const double medianServiceSeconds;
    const double serviceSpread;
};
