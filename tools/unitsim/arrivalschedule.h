// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <QList>
#include <QString>

class QRandomGenerator;

// Customers arriving at random (a Poisson process) at a rate that changes in steps, for
// example a morning rush of 6 a minute for 400 s and then 1.5 a minute: "6:400,1.5".
// Each step is a rate a minute and, but for the last, how many seconds it lasts; the
// last step lasts for ever unless it has seconds too, when the arrivals end with it.
class ArrivalSchedule {
public:
    struct Step {
        double perMinute = 0;
        double seconds = 0; // 0: for ever (last step only)
    };

    // Nothing when the text is not a list of steps like "6:400,1.5".
    static std::optional<ArrivalSchedule> read(const QString &text);

    // The time of the next arrival after `afterMs` (milliseconds from the start), or
    // nothing when no further customer comes.
    std::optional<double> nextArrivalMs(double afterMs, QRandomGenerator &random) const;

    const QList<Step> &steps() const { return stepList; }

private:
    QList<Step> stepList;
};
