// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Why the units' serial port could not be opened, as the administrator must act on it.
enum class OpenFailureKind {
    NoPortSelected,
    NoSuchDevice,    // name the right device in comports.txt
    HeldByAnother,   // another program has the port open
    AccessDenied,    // the user may not open it: the dialout group
    NotSerialDevice, // comports.txt names something that is no serial line
    Other,
};

// The kind of a failure from the port's error code (SerialPort::open) and the device:
// a port the user could open by its rights that still refuses is held by another
// program.
OpenFailureKind openFailureKind(const QString &portName, int code, const QString &device);

// What an unattended server says when the units' serial port can't be opened: which
// port and device, why (`failure` is the text the box would have shown), that the
// clerks are served and the port tried again meanwhile, and what to do about this
// kind of failure. `comportsFile` is the full path of comports.txt.
QString openFailureAdvice(const QString &portName, const QString &device, const QString &failure,
                          OpenFailureKind kind, const QString &comportsFile);
