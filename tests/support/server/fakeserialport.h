#pragma once

#include "server/bus/serialport.h"

#include <QStringList>

// A serial port without a line: records what the bus does to it, lets a test deliver
// the units' bytes in any split, and misbehaves on request.
class FakeSerialPort : public SerialPort {
    Q_OBJECT
public:
    bool isOpen() const override { return opened; }
    int open(const QString &device) override;
    void close() override;
    void write(const QByteArray &bytes) override;
    std::optional<quint8> readByte() override;
    qint64 bytesAvailable() const override { return pending.size(); }
    void discardInput() override;
    void discardOutput() override;

    // The units send: the bytes join the driver queue and one received-characters event
    // follows. A closed port receives nothing.
    void deliver(const QByteArray &bytes);

    // Faults.
    int openFailure = 0;   // the code every opening fails with; 0 opens
    int writeFailsAt = -1; // the write of this byte (counted from 0) is rejected
    QByteArray written;    // every byte written, in order
    int writeCalls = 0;
    QStringList devicesOpened;
    QStringList calls;  // "open", "close", "discardInput", "discardOutput"
    QByteArray pending; // the driver's receive queue

private:
    bool opened = false;
};
