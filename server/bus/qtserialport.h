// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/bus/serialport.h"

#include <QDeadlineTimer>
#include <QSerialPort>

// The serial line of the running program, on QSerialPort. Writes are queued by Qt;
// flush() hands them to the system with a bounded wait for room, never reading the line
// (which could run receive handling from inside a sender).
class QtSerialPort final : public SerialPort {
    Q_OBJECT
public:
    explicit QtSerialPort(QObject *parent = nullptr);

    bool isOpen() const override;
    int open(const QString &device) override;
    void close() override;
    void write(const QByteArray &bytes) override;
    void flush() override;
    std::optional<quint8> readByte() override;
    qint64 bytesAvailable() const override;
    void discardInput() override;
    void discardOutput() override;

    // The code the operator sees for a failed opening of `device`: the one place where
    // QSerialPort's errors become the numbers of the port error box.
    static int openErrorCode(QSerialPort::SerialPortError error, const QString &device);

private:
    void onError(QSerialPort::SerialPortError error);
    bool waitUntilWritable(const QDeadlineTimer &deadline) const;

    QSerialPort port;
    bool flushing = false;
    // The system's rejection of a write during flush(), and its reason.
    QSerialPort::SerialPortError rejection = QSerialPort::NoError;
    QString rejectionReason;
};
