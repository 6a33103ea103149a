// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/unitsim/simulatedcustomers.h"

#include "tools/unitsim/simulatedunits.h"
#include "tools/unitsim/simulatoroptions.h"

#include <cmath>

// Presses random buttons from one timer that works in two ways: repeating at a fixed interval, or
// single-shot and set anew by waitForNextArrival after each press. start picks the way, and does
// nothing without buttons to choose from.
SimulatedCustomers::SimulatedCustomers(SimulatedUnits &units, QObject *parent)
    : QObject(parent), units(units) {
    connect(&arrivals, &QTimer::timeout, this, &SimulatedCustomers::onArrival);
}

void SimulatedCustomers::start(const SimulatorOptions &options) {
    if (options.buttons.isEmpty())
        return;
    buttonIndexes = options.buttons;
    // One generator serves both the button choice and the schedule, so the same seed and options
    // repeat the same draws.
    random.seed(options.seed);
    if (options.arrivals) {
        schedule = options.arrivals;
        arrivals.setSingleShot(true);
        sinceStart.start();
        dueMs = 0;
        waitForNextArrival();
    } else if (options.customersPerMinute > 0) {
        // 4 customers a minute give 15000 ms; the floor of 1 keeps a very high rate from a zero
        // interval.
        arrivals.start(qMax(1, static_cast<int>(60000 / options.customersPerMinute)));
    }
}

void SimulatedCustomers::onArrival() {
    units.pressButton(buttonIndexes.at(random.bounded(static_cast<int>(buttonIndexes.size()))));
    if (schedule)
        waitForNextArrival();
}

void SimulatedCustomers::waitForNextArrival() {
    const std::optional<double> next = schedule->nextArrivalMs(dueMs, random);
    if (!next)
        return;
    dueMs = *next;
    // Measured from the start, so late wake-ups do not add up over a long day.
    arrivals.start(qMax(0, static_cast<int>(std::ceil(dueMs - double(sinceStart.elapsed())))));
}
