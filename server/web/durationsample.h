// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>
#include <random>
#include <vector>

// Durations in milliseconds to draw from at random, as the office has seen them (the
// times between a counter's takes) or as a simulated office makes them. Kept sorted, so
// that a duration known to be longer than some time is drawn from the longer ones alone.
class DurationSample {
public:
    DurationSample() = default;
    explicit DurationSample(std::vector<qint64> durations);

    bool empty() const { return sorted.empty(); }
    qint64 median() const;

    qint64 draw(std::mt19937 &random) const;
    // A duration longer than `atLeastMs`: one of the longer ones; when none is, a stay
    // longer than any seen, which is taken to last as long again (twice `atLeastMs`), so
    // that what is left grows while it goes on.
    qint64 drawLonger(qint64 atLeastMs, std::mt19937 &random) const;

private:
    std::vector<qint64> sorted;
};
