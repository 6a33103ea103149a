#pragma once

#include <QList>
#include <QObject>
#include <QRandomGenerator>
#include <QTimer>

class SimulatedUnits;

// Customers who walk up to the printer at a steady rate and press one of the chosen
// service buttons at random.
class SimulatedCustomers : public QObject {
    Q_OBJECT
public:
    SimulatedCustomers(SimulatedUnits &units, QObject *parent = nullptr);

    // `perMinute` customers a minute on the buttons with the given indexes (0 to 7).
    void start(double perMinute, const QList<int> &buttons, quint32 seed);
    void stop() { arrivals.stop(); }
    bool isActive() const { return arrivals.isActive(); }

private:
    void onArrival();

    SimulatedUnits &units;
    QTimer arrivals;
    QList<int> buttonIndexes;
    QRandomGenerator random;
};
