#include "server/bus/qtserialport.h"

#include <QFile>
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
    // A vanished device (an unplugged adapter) closes the port; the next message then
    // tries to open it again and reports why it can't.
    connect(&port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        if (error == QSerialPort::ResourceError)
            close();
    });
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
