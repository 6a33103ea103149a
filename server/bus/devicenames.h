// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class ServerSettings;

// The port list offers "COM1" to "COM16". On Windows that name is the device; elsewhere
// comports.txt in the working folder maps names to devices (lines like
// "COM1=/dev/ttyUSB0"), and a name without a line stands for /dev/ttyS0 to /dev/ttyS15.
class DeviceNames {
public:
    explicit DeviceNames(const ServerSettings &settings);

    static constexpr int portCount = 16;

    // "COM1" for index 0; an empty text for an index outside the list.
    static QString portName(int index);
    // Reads comports.txt at every call, so an edited file counts at the next opening.
    QString device(const QString &portName) const;

private:
    const ServerSettings &settings;
};
