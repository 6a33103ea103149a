#pragma once

#include <optional>
#include <QByteArray>
#include <QObject>
#include <QString>

// What the bus needs of a serial line, so the transactions can run on the real port or
// on a fake. Writes that the system rejects throw std::runtime_error with the system's
// message, which the program's general error handler shows.
class SerialPort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isOpen() const = 0;
    // Opens the device for exclusive use at 38400 bit/s, 8N1, no flow control, raw.
    // Returns 0, or the error code the operator sees: 2 no such port, 5 held by another
    // program, -1 not a serial device, other numbers for the remaining system errors.
    virtual int open(const QString &device) = 0;
    // Does nothing when the port is closed.
    virtual void close() = 0;
    virtual void write(const QByteArray &bytes) = 0;
    // One received byte, or nothing when none is waiting.
    virtual std::optional<quint8> readByte() = 0;
    virtual qint64 bytesAvailable() const = 0;
    // Throw away what waits in the receive or the transmit queue; nothing when closed.
    virtual void discardInput() = 0;
    virtual void discardOutput() = 0;

Q_SIGNALS:
    void charactersReceived();
};
