// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <QByteArray>
#include <QObject>
#include <QString>

// What the bus needs of a serial line, so the transactions can run on the real port or
// on a fake. Like QSerialPort, the port queues what is written and hands it to the
// system from the event loop; flush() hands it over at once. Closing the port throws
// away what is still queued, so a sender flushes before anything can close it.
class SerialPort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The longest flush() waits for the system to take the queued bytes.
    static constexpr int writeTimeoutMs = 1000;

    virtual bool isOpen() const = 0;
    // Opens the device for exclusive use at 38400 bit/s, 8N1, no flow control, raw.
    // Returns 0, or the error code the operator sees: 2 no such port, 5 held by another
    // program, -1 not a serial device, other numbers for the remaining system errors.
    virtual int open(const QString &device) = 0;
    // Does nothing when the port is closed. Bytes still queued are lost.
    virtual void close() = 0;
    // Queues the bytes; on a closed port throws std::runtime_error.
    virtual void write(const QByteArray &bytes) = 0;
    // Hands the queued bytes to the system, waiting at most writeTimeoutMs while its
    // transmit queue is full; what it has not taken by then goes out from the event
    // loop. A write the system rejects throws std::runtime_error with its message,
    // which the program's general error handler shows.
    virtual void flush() = 0;
    // One received byte, or nothing when none is waiting.
    virtual std::optional<quint8> readByte() = 0;
    virtual qint64 bytesAvailable() const = 0;
    // Throw away what waits in the receive or the transmit queue; nothing when closed.
    virtual void discardInput() = 0;
    virtual void discardOutput() = 0;

Q_SIGNALS:
    // Characters have arrived. Not emitted again while a slot of this signal runs: what
    // arrives meanwhile waits, and no further signal comes for it.
    void charactersReceived();
    // The system rejected queued bytes when they went out from the event loop.
    void writeFailed(const QString &reason);
};
