// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/unitsim/serialdeviceline.h"

// Passes bytes between a serial port and the simulator: what is ready to read goes out through
// received at once, and write hands bytes to the port, which must be open.
SerialDeviceLine::SerialDeviceLine(QObject *parent) : UnitLine(parent) {
    connect(&port, &QSerialPort::readyRead, this, [this]() { emit received(port.readAll()); });
}

bool SerialDeviceLine::open(const QString &device, QString *error) {
    devicePath = device;
    port.setPortName(device);
    port.setBaudRate(QSerialPort::Baud38400);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
    if (!port.open(QIODevice::ReadWrite)) {
        *error = port.errorString();
        return false;
    }
    return true;
}

bool SerialDeviceLine::write(const QByteArray &bytes) {
    // True means that the port took all the bytes into its buffer, not that they have left the
    // device.
    return port.write(bytes) == bytes.size();
}
