// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/bus/openfailureadvice.h"

// Picks one of two texts by whether a port name is given; without one, only the failure text is
// used, since there is no device to name.
QString openFailureAdvice(const QString &portName, const QString &device, const QString &failure,
                          const QString &comportsFile) {
    if (portName.isEmpty())
        return QStringLiteral("No serial port is selected for the units (%1): choose COM1 to "
                              "COM16 in the port list of the \"Beállítások\" page. The clerk "
                              "terminals are served meanwhile.")
            .arg(failure);
    // The placeholder stands in when USER is not set at all.
    const QString user = qEnvironmentVariable("USER", QStringLiteral("<user>"));
    // One arg() call fills all five markers in a single pass, so a "%1" inside the failure text or
    // a path stays as it is.
    return QStringLiteral(
               "The units' serial port %1 (%2) could not be opened (%3). The clerk terminals are "
               "served meanwhile; the port is tried again at every cycle tick. If the units are "
               "on a USB RS-485 adapter, write the line %1=/dev/ttyUSB0 (its device) into %4. "
               "The user running the server must be in the dialout group: sudo adduser %5 "
               "dialout, then log in again.")
        .arg(portName, device, failure, comportsFile, user);
}
