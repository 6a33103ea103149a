// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QTextStream>

class SimulatedUnits;

// The console mode's output: one line per event of the units on standard output, each
// printed ticket drawn as the customer gets it (indented), and with `busBytes` also every
// piece of traffic in hexadecimal ("<- " from the server, "-> " to it).
class ConsoleTrace : public QObject {
    Q_OBJECT
public:
    ConsoleTrace(SimulatedUnits &units, bool busBytes, QObject *parent = nullptr);

    void print(const QString &line);

private:
    QTextStream out;
};
