#pragma once

#include "server/bus/serialport.h"

#include <QSerialPort>

// The serial line of the running program, on QSerialPort. Writes are buffered by Qt and
// go out from the event loop, so no handler waits for the line.
class QtSerialPort final : public SerialPort {
    Q_OBJECT
public:
    explicit QtSerialPort(QObject *parent = nullptr);

    bool isOpen() const override;
    int open(const QString &device) override;
    void close() override;
    void write(const QByteArray &bytes) override;
    std::optional<quint8> readByte() override;
    qint64 bytesAvailable() const override;
    void discardInput() override;
    void discardOutput() override;

    // The code the operator sees for a failed opening of `device`: the one place where
    // QSerialPort's errors become the numbers of the port error box.
    static int openErrorCode(QSerialPort::SerialPortError error, const QString &device);

private:
    QSerialPort port;
};
