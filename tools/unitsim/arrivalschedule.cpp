// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/unitsim/arrivalschedule.h"

#include <cmath>
#include <QRandomGenerator>
#include <QStringList>

namespace {
constexpr double msPerMinute = 60000;
constexpr double highestRate = 6000; // a minute, as for the steady customers
} // namespace

std::optional<ArrivalSchedule> ArrivalSchedule::read(const QString &text) {
    ArrivalSchedule schedule;
    const QStringList parts = text.split(QLatin1Char(','));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QStringList fields = parts[i].split(QLatin1Char(':'));
        if (fields.size() > 2)
            return std::nullopt;
        Step step;
        bool rateOk = false;
        step.perMinute = fields.first().trimmed().toDouble(&rateOk);
        if (!rateOk || !std::isfinite(step.perMinute) || step.perMinute < 0 ||
            step.perMinute > highestRate)
            return std::nullopt;
        const bool last = i + 1 == parts.size();
        if (fields.size() == 2) {
            bool secondsOk = false;
            step.seconds = fields.last().trimmed().toDouble(&secondsOk);
            if (!secondsOk || !std::isfinite(step.seconds) || step.seconds <= 0)
                return std::nullopt;
        } else if (!last) {
            return std::nullopt; // only the last step may last for ever
        }
        schedule.stepList.append(step);
    }
    return schedule;
}

std::optional<double> ArrivalSchedule::nextArrivalMs(double afterMs,
                                                     QRandomGenerator &random) const {
    double stepStart = 0;
    for (const Step &step : stepList) {
        const bool endless = step.seconds <= 0;
        const double stepEnd = stepStart + step.seconds * 1000;
        if (!endless && stepEnd <= afterMs) {
            stepStart = stepEnd;
            continue;
        }
        // The waiting time of a Poisson process has no memory: a gap that runs past the
        // end of its step is drawn again from there at the next step's rate.
        if (step.perMinute > 0) {
            const double from = std::max(afterMs, stepStart);
            const double gap =
                -std::log(1 - random.generateDouble()) * msPerMinute / step.perMinute;
            if (endless || from + gap < stepEnd)
                return from + gap;
        }
        if (endless)
            return std::nullopt;
        stepStart = stepEnd;
    }
    return std::nullopt;
}
