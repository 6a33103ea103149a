// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/unitsim/unitline.h"

#include <QSerialPort>

// A real serial device (for example a USB adapter cabled to the server's port), set to
// the bus's 38400 bit/s, 8 data bits, no parity, 1 stop bit, no flow control.
class SerialDeviceLine : public UnitLine {
    Q_OBJECT
public:
    explicit SerialDeviceLine(QObject *parent = nullptr);

    // False, with the reason in `error`, when the device cannot be opened.
    bool open(const QString &device, QString *error);

    QString serverDevice() const override { return devicePath; }
    bool write(const QByteArray &bytes) override;

private:
    QSerialPort port;
    QString devicePath;
};
