#include "support/server/fakeserialport.h"

#include <stdexcept>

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
}

void FakeSerialPort::write(const QByteArray &bytes) {
    if (!opened)
        throw std::runtime_error("write on a closed port");
    if (writeFailsAt >= 0 && written.size() + bytes.size() > writeFailsAt)
        throw std::runtime_error("write rejected");
    written += bytes;
    ++writeCalls;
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
}

void FakeSerialPort::deliver(const QByteArray &bytes) {
    if (!opened)
        return;
    pending += bytes;
    Q_EMIT charactersReceived();
}
