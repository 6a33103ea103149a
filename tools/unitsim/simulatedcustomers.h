// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/unitsim/arrivalschedule.h"

#include <optional>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QRandomGenerator>
#include <QTimer>

class SimulatedUnits;
struct SimulatorOptions;

// Customers who walk up to the printer and press one of the chosen service buttons at
// random: at a steady rate (--customers), or at random moments at a rate that follows
// a schedule (--arrivals).
class SimulatedCustomers : public QObject {
    Q_OBJECT
public:
    SimulatedCustomers(SimulatedUnits &units, QObject *parent = nullptr);

    // The customers the options ask for; none when they ask for none.
    void start(const SimulatorOptions &options);
    void stop() { arrivals.stop(); }
    bool isActive() const { return arrivals.isActive(); }

private:
    void onArrival();
    void waitForNextArrival();

    SimulatedUnits &units;
    QTimer arrivals;
    QList<int> buttonIndexes;
    QRandomGenerator random;
    std::optional<ArrivalSchedule> schedule;
    QElapsedTimer sinceStart;
    double dueMs = 0; // the moment of the scheduled arrival the timer waits for
};
