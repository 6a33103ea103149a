#include "tools/unitsim/simulatedcustomers.h"

#include "tools/unitsim/simulatedunits.h"

SimulatedCustomers::SimulatedCustomers(SimulatedUnits &units, QObject *parent)
    : QObject(parent), units(units) {
    connect(&arrivals, &QTimer::timeout, this, &SimulatedCustomers::onArrival);
}

void SimulatedCustomers::start(double perMinute, const QList<int> &buttons, quint32 seed) {
    if (perMinute <= 0 || buttons.isEmpty())
        return;
    buttonIndexes = buttons;
    random.seed(seed);
    arrivals.start(qMax(1, static_cast<int>(60000 / perMinute)));
}

void SimulatedCustomers::onArrival() {
    units.pressButton(buttonIndexes.at(random.bounded(static_cast<int>(buttonIndexes.size()))));
}
