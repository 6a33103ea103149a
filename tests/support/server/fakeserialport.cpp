// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/server/fakeserialport.h"

#include <QScopeGuard>
#include <stdexcept>

// Imitates a serial port with two queues: `unsent` moves to `written` from the event loop or in
// flush(), and `pending` holds received bytes until readByte() takes them. Both ways out share
// transmit(), but a rejected byte becomes an exception in flush() and a signal from the event
// loop. The port must be open before write() is called, and an opening that fails is still
// recorded.
int FakeSerialPort::open(const QString &device) {
    calls << QStringLiteral("open");
    devicesOpened << device;
    if (openFailure != 0)
        return openFailure;
    opened = true;
    return 0;
}

void FakeSerialPort::close() {
    calls << QStringLiteral("close");
    opened = false;
    pending.clear();
    unsent.clear();
}

void FakeSerialPort::write(const QByteArray &bytes) {
    if (!opened)
        throw std::runtime_error("write on a closed port");
    unsent += bytes;
    ++writeCalls;
    // One queued call serves all writes made before the event loop runs. If flush() or close()
    // empties the queue first, that call finds nothing to send.
    if (!transmitScheduled) {
        transmitScheduled = true;
        QMetaObject::invokeMethod(this, &FakeSerialPort::transmitFromEventLoop,
                                  Qt::QueuedConnection);
    }
}

void FakeSerialPort::flush() {
    QString reason;
    if (!transmit(&reason))
        throw std::runtime_error(reason.toStdString());
}

bool FakeSerialPort::transmit(QString *reason) {
    if (writeFailsAt >= 0 && written.size() + unsent.size() > writeFailsAt) {
        // With the limit at 5, 3 bytes sent and 4 queued, two more go out and the other two are
        // dropped. The line then stands at the limit, so each later non-empty write fails too.
        written += unsent.left(writeFailsAt - written.size());
        unsent.clear();
        *reason = QStringLiteral("write rejected");
        return false;
    }
    written += unsent;
    unsent.clear();
    return true;
}

void FakeSerialPort::transmitFromEventLoop() {
    // Cleared before the signal, so a slot that writes again gets a new transmission scheduled.
    transmitScheduled = false;
    QString reason;
    if (!transmit(&reason))
        Q_EMIT writeFailed(reason);
}

std::optional<quint8> FakeSerialPort::readByte() {
    if (pending.isEmpty())
        return std::nullopt;
    const quint8 byte = quint8(pending.front());
    pending.remove(0, 1);
    return byte;
}

void FakeSerialPort::discardInput() {
    calls << QStringLiteral("discardInput");
    pending.clear();
}

void FakeSerialPort::discardOutput() {
    calls << QStringLiteral("discardOutput");
    unsent.clear();
}

void FakeSerialPort::deliver(const QByteArray &bytes) {
    if (!opened)
        return;
    // The bytes are queued even while a slot runs, so that slot can read them although no second
    // signal comes.
    pending += bytes;
    if (signalling)
        return;
    signalling = true;
    // The guard resets the flag even when a slot throws; otherwise later deliveries would stay
    // silent.
    const auto done = qScopeGuard([this] { signalling = false; });
    Q_EMIT charactersReceived();
}
