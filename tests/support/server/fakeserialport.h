// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/bus/serialport.h"

#include <QStringList>

// A serial port without a line: records what the bus does to it, lets a test deliver
// the units' bytes in any split, and misbehaves on request. It behaves as QSerialPort
// does where tests could otherwise pass on code that fails on the line: writes wait in
// a queue until the event loop runs or flush() is called, a close throws away what is
// still queued, a rejected write from the event loop is reported later by a signal,
// and no received-characters signal is emitted while one of its slots runs.
class FakeSerialPort : public SerialPort {
    Q_OBJECT
public:
    bool isOpen() const override { return opened; }
    int open(const QString &device) override;
    void close() override;
    void write(const QByteArray &bytes) override;
    void flush() override;
    std::optional<quint8> readByte() override;
    qint64 bytesAvailable() const override { return pending.size(); }
    void discardInput() override;
    void discardOutput() override;

    // The units send: the bytes join the driver queue and one received-characters event
    // follows, unless a slot of that event is running. A closed port receives nothing.
    void deliver(const QByteArray &bytes);

    // Faults.
    int openFailure = 0;   // the code every opening fails with; 0 opens
    int writeFailsAt = -1; // the byte (counted from 0 on the line) the system rejects
    QByteArray written;    // every byte that went out on the line, in order
    QByteArray unsent;     // written but still queued
    int writeCalls = 0;
    QStringList devicesOpened;
    QStringList calls;  // "open", "close", "discardInput", "discardOutput"
    QByteArray pending; // the driver's receive queue

private:
    // Moves the queued bytes to the line; false, with the reason, at a rejected byte.
    bool transmit(QString *reason);
    void transmitFromEventLoop();

    bool opened = false;
    bool signalling = false;
    bool transmitScheduled = false;
};
