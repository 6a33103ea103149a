// SPDX-License-Identifier: GPL-3.0-or-later
#include "estimatefloor.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {
constexpr int simulatedWaits = 4000;
// A clerk takes the next customer at its next poll after serving (every second), and the
// call goes out about 2 s after the take.
constexpr double takeToCallSeconds = 2.5;
} // namespace

EstimateFloor::EstimateFloor(const QList<OfficeClerk::Take> &takes,
                             const QHash<int, qint64> &printedAtMs, double medianServiceSeconds,
                             double serviceSpread)
    : takes(takes), printedAt(printedAtMs), medianServiceSeconds(medianServiceSeconds),
      serviceSpread(serviceSpread) {}

double EstimateFloor::error(int counter, qint64 atMs, int ahead, double waitSeconds) {
    return std::abs(bestMinutes(counter, atMs, ahead) * 60 - waitSeconds);
}

int EstimateFloor::bestMinutes(int counter, qint64 atMs, int ahead) {
    // The counter's latest take before the print; customers waited after it when the
    // counter's next take was of a ticket printed before it.
    const OfficeClerk::Take *latest = nullptr;
    const OfficeClerk::Take *next = nullptr;
    for (const OfficeClerk::Take &take : takes) {
        if (take.counter != counter)
            continue;
        if (take.atMs <= atMs)
            latest = &take;
        else if (!next)
            next = &take;
    }
    const bool waitedAfter = latest && next && printedAt.value(next->ticket, atMs) <= latest->atMs;
    const bool surelyBusy = latest && (ahead > 0 || waitedAfter);
    const double sinceTake = latest ? double(atMs - latest->atMs) / 1000 : 0;
    std::mt19937 random{quint32(atMs)};
    std::lognormal_distribution<double> service(std::log(medianServiceSeconds), serviceSpread);
    std::vector<double> waits;
    waits.reserve(simulatedWaits);
    while (waits.size() < simulatedWaits) {
        double left = 0;
        if (latest) {
            const double current = service(random);
            if (surelyBusy && current <= sinceTake)
                continue; // the customer at the counter is known to be still there
            left = std::max(0.0, current - sinceTake);
        }
        double wait = left + takeToCallSeconds;
        for (int i = 0; i < ahead; ++i)
            wait += service(random);
        waits.push_back(wait);
    }
    // The absolute error is least at the median; of the whole minutes, at one of the two
    // beside it.
    std::nth_element(waits.begin(), waits.begin() + simulatedWaits / 2, waits.end());
    const double median = waits[simulatedWaits / 2] / 60;
    const auto offBy = [&waits](int minutes) {
        double sum = 0;
        for (double wait : waits)
            sum += std::abs(minutes * 60 - wait);
        return sum;
    };
    const int below = int(std::floor(median));
    return offBy(below) <= offBy(below + 1) ? below : below + 1;
}
