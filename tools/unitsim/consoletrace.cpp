// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/unitsim/consoletrace.h"

#include "tools/unitsim/hexbytes.h"
#include "tools/unitsim/simulatedunits.h"

#include <cstdio>

// Turns the units' signals into text lines that all go out through print(): events directly,
// tickets and traffic by way of lambdas. Traffic is connected only on request, so without busBytes
// no hexadecimal text is built.
ConsoleTrace::ConsoleTrace(SimulatedUnits &units, bool busBytes, QObject *parent)
    : QObject(parent), out(stdout) {
    connect(&units, &SimulatedUnits::event, this, &ConsoleTrace::print);
    connect(&units, &SimulatedUnits::ticketPrinted, this, [this](const PrintedTicket &ticket) {
        for (const QString &line : ticket.paperLines())
            print(QStringLiteral("    ") + line);
    });
    if (busBytes) {
        connect(&units, &SimulatedUnits::traffic, this,
                [this](bool fromServer, const QByteArray &bytes) {
                    print((fromServer ? QStringLiteral("<- ") : QStringLiteral("-> ")) +
                          hexBytes(bytes));
                });
    }
}

void ConsoleTrace::print(const QString &line) {
    // Qt::endl also flushes, so a line appears at once even when the output is piped.
    out << line << Qt::endl;
}
