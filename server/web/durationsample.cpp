// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/web/durationsample.h"

#include <algorithm>

DurationSample::DurationSample(std::vector<qint64> durations) : sorted(std::move(durations)) {
    // The median and drawLonger() both rely on this order.
    std::sort(sorted.begin(), sorted.end());
}

qint64 DurationSample::median() const {
    // An even count gives the upper middle: 10, 20, 30, 40 gives 30.
    return sorted.empty() ? 0 : sorted[sorted.size() / 2];
}

qint64 DurationSample::draw(std::mt19937 &random) const {
    if (sorted.empty())
        return 0;
    // Both bounds are inclusive, hence the - 1, which would wrap round on an empty sample.
    return sorted[std::uniform_int_distribution<size_t>(0, sorted.size() - 1)(random)];
}

qint64 DurationSample::drawLonger(qint64 atLeastMs, std::mt19937 &random) const {
    // Strictly longer: of 10, 20, 20, 50 with 20 given, only 50 can be drawn.
    const auto longer = std::upper_bound(sorted.begin(), sorted.end(), atLeastMs);
    if (longer == sorted.end())
        return 2 * atLeastMs;
    const auto from = size_t(longer - sorted.begin());
    return sorted[std::uniform_int_distribution<size_t>(from, sorted.size() - 1)(random)];
}
