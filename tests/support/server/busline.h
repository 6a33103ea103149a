// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <QByteArray>
#include <QString>

class SerialPort;

// The bus of a test, seen from the units' end: either the fake port or the real serial
// adapter on a pseudo-terminal. Bus cases written against this run on both, so a case
// that passes only on the fake shows up.
class BusLine {
public:
    enum class Kind { Fake, Pty };
    static std::unique_ptr<BusLine> make(Kind kind);

    virtual ~BusLine() = default;

    // The program's port, and the device comports.txt names for it.
    virtual SerialPort &port() = 0;
    virtual QString device() const = 0;
    // The units send these bytes. On the pseudo-terminal they reach the port through the
    // event loop, so write only once the program has opened its port.
    virtual void unitsSend(const QByteArray &bytes) = 0;
    // What the program has put on the line since the last call, once there are at least
    // `count` bytes or `timeoutMs` has passed, the event loop running meanwhile.
    virtual QByteArray fromServer(qsizetype count, int timeoutMs) = 0;
    // The units vanish from the line: the system rejects every further write.
    virtual void rejectWrites() = 0;

    // Runs the event loop, as an open box does, until the port holds `count` received
    // bytes; false when they did not come within `timeoutMs`.
    bool waitUntilWaiting(qint64 count, int timeoutMs);
};
