// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/bus/qtserialport.h"

#include <cerrno>
#include <poll.h>
#include <QFile>
#include <QScopeGuard>
#include <stdexcept>
#include <sys/stat.h>

namespace {

// Codes of the remaining QSerialPort errors start here, clear of the codes the port
// error box has texts for.
constexpr int otherErrorBase = 1000;

bool isCharacterDevice(const QString &device) {
    struct stat status {};
    return ::stat(QFile::encodeName(device).constData(), &status) == 0 && S_ISCHR(status.st_mode);
}

} // namespace

QtSerialPort::QtSerialPort(QObject *parent) : SerialPort(parent) {
    port.setBaudRate(QSerialPort::Baud38400);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
    connect(&port, &QSerialPort::readyRead, this, &SerialPort::charactersReceived);
    connect(&port, &QSerialPort::errorOccurred, this, &QtSerialPort::onError);
}

void QtSerialPort::onError(QSerialPort::SerialPortError error) {
    if (error != QSerialPort::WriteError && error != QSerialPort::ResourceError)
        return;
    // flush() reports its own failures once QSerialPort has returned.
    if (flushing) {
        rejection = error;
        rejectionReason = port.errorString();
        return;
    }
    if (error == QSerialPort::WriteError)
        Q_EMIT writeFailed(port.errorString());
    else
        // A vanished device (an unplugged adapter) closes the port; the next message
        // then tries to open it again and reports why it can't.
        close();
}

bool QtSerialPort::isOpen() const {
    return port.isOpen();
}

int QtSerialPort::open(const QString &device) {
    port.setPortName(device);
    if (!port.open(QIODevice::ReadWrite))
        return openErrorCode(port.error(), device);
    // The bus adapter must not see DTR or RTS raised. A pseudo-terminal has no modem
    // lines, so a failure here is not an error of the opening.
    port.setDataTerminalReady(false);
    port.setRequestToSend(false);
    port.clearError();
    return 0;
}

int QtSerialPort::openErrorCode(QSerialPort::SerialPortError error, const QString &device) {
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        return 2;
    case QSerialPort::PermissionError:
    case QSerialPort::OpenError:
        return 5;
    default:
        break;
    }
    if (!isCharacterDevice(device))
        return -1;
    return otherErrorBase + int(error);
}

void QtSerialPort::close() {
    if (port.isOpen())
        port.close();
}

void QtSerialPort::write(const QByteArray &bytes) {
    if (!port.isOpen())
        throw std::runtime_error("The serial port is not open");
    if (port.write(bytes) != bytes.size())
        throw std::runtime_error(port.errorString().toStdString());
}

void QtSerialPort::flush() {
    if (!port.isOpen())
        return;
    flushing = true;
    rejection = QSerialPort::NoError;
    const auto done = qScopeGuard([this] { flushing = false; });
    const QDeadlineTimer deadline(writeTimeoutMs);
    while (port.bytesToWrite() > 0 && waitUntilWritable(deadline)) {
        port.flush();
        if (rejection != QSerialPort::NoError) {
            // A vanished device is closed, as when reading finds it gone: the next
            // message opens it again and reports why it can't, once, not at every tick.
            if (rejection == QSerialPort::ResourceError)
                close();
            port.clearError();
            throw std::runtime_error(rejectionReason.toStdString());
        }
    }
}

// Waits for room in the system's transmit queue without reading: QSerialPort's own
// waitForBytesWritten() would read the line and emit readyRead from inside a sender.
bool QtSerialPort::waitUntilWritable(const QDeadlineTimer &deadline) const {
    pollfd line{int(port.handle()), POLLOUT, 0};
    for (;;) {
        const int ready = ::poll(&line, 1, int(deadline.remainingTime()));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

std::optional<quint8> QtSerialPort::readByte() {
    char byte = 0;
    if (!port.isOpen() || !port.getChar(&byte))
        return std::nullopt;
    return quint8(byte);
}

qint64 QtSerialPort::bytesAvailable() const {
    return port.isOpen() ? port.bytesAvailable() : 0;
}

void QtSerialPort::discardInput() {
    if (port.isOpen())
        port.clear(QSerialPort::Input);
}

void QtSerialPort::discardOutput() {
    if (port.isOpen())
        port.clear(QSerialPort::Output);
}
