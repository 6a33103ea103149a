// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// What an unattended server says when the units' serial port can't be opened: which
// port and device, why, that the clerks are served meanwhile, and what to do: name the
// device in comports.txt (a USB RS-485 adapter is /dev/ttyUSB0, not /dev/ttyS0) and put
// the user in the dialout group. `comportsFile` is the full path of comports.txt.
QString openFailureAdvice(const QString &portName, const QString &device, const QString &failure,
                          const QString &comportsFile);
