// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/bus/bustransactions.h"

#include "common/prompts.h"
#include "server/bus/devicemessages.h"
#include "server/bus/serialport.h"
#include "server/core/commlog.h"
#include "server/core/serversettings.h"

#include <QScopeGuard>
#include <stdexcept>
#include <utility>

namespace {

enum class Reply { None, Acknowledge, Refusal };

// A reply is exactly "!CENTRAL", '*' or '?', and a data byte.
Reply replyIn(const QByteArray &rxbuffer) {
    if (rxbuffer.size() != 10 || !rxbuffer.startsWith("!CENTRAL"))
        return Reply::None;
    switch (rxbuffer.at(8)) {
    case '*':
        return Reply::Acknowledge;
    case '?':
        return Reply::Refusal;
    default:
        return Reply::None;
    }
}

QString openErrorText(int code) {
    switch (code) {
    case 2:
        return QStringLiteral("2-File not found.");
    case 3:
        return QStringLiteral("3-Invalid file name.");
    case 4:
        return QStringLiteral("4-Too many open files.");
    case 5:
        return QStringLiteral("5-Access denied.");
    case 100:
        return QStringLiteral("100-EOF.");
    case 101:
        return QStringLiteral("101-Disk full.");
    case 106:
        return QStringLiteral("106-Invalid input.");
    default:
        return QString();
    }
}

} // namespace

BusTransactions::BusTransactions(const ServerSettings &settings, Prompts &prompts, CommLog &commlog,
                                 SerialPort &port, QObject *parent)
    : QObject(parent), settings(settings), prompts(prompts), commlog(commlog), port(port),
      deviceNames(settings) {
    Timer2.setInterval(replyTimeoutMs);
    // A coarse timer may be off by a second either way; the 20 s count exactly.
    Timer2.setTimerType(Qt::PreciseTimer);
    connect(&Timer2, &QTimer::timeout, this, &BusTransactions::Timer2Timer);
    replyWindow.setSingleShot(true);
    replyWindow.setInterval(replyWindowMs);
    replyWindow.setTimerType(Qt::PreciseTimer);
    connect(&replyWindow, &QTimer::timeout, this, &BusTransactions::onReplyWindowEnded);
    staleBytes.setSingleShot(true);
    staleBytes.setInterval(quietLineMs);
    connect(&staleBytes, &QTimer::timeout, this, &BusTransactions::onLineQuiet);
    connect(&port, &SerialPort::charactersReceived, this, &BusTransactions::Comm1RxChar);
    // Queued, so that the error reaches the general error handler from a handler of its
    // own instead of unwinding through the serial port's code.
    connect(&port, &SerialPort::writeFailed, this, &BusTransactions::onWriteFailed,
            Qt::QueuedConnection);
}

bool BusTransactions::comportopen() {
    const QString portName = DeviceNames::portName(settings.comportindex());
    QString failure;
    int code = 0;
    if (portName.isEmpty()) {
        failure = QStringLiteral("Nincs kiválasztva soros-PORT!");
    } else if (!port.isOpen()) {
        code = port.open(deviceNames.device(portName));
        if (code != 0)
            failure = QStringLiteral("Nem létező soros vonal vagy a PORT-ot más használja! "
                                     "Hibakód: ") +
                      openErrorText(code);
    }
    if (failure.isEmpty()) {
        if (!std::exchange(announcedFailure, {}).isEmpty())
            Q_EMIT unattendedPortOpened();
    } else if (unattended) {
        // Senders try again at every cycle tick: one announcement per failure, not one
        // per tick; a failure that changes (comports.txt edited, the device's rights
        // changed) is announced again.
        const QString device = deviceNames.device(portName);
        const QString key = portName + u'\n' + device + u'\n' + failure;
        if (std::exchange(announcedFailure, key) != key)
            Q_EMIT unattendedOpenFailed(portName, device, failure, code);
        return false;
    }
    // Senders try again at every cycle tick while the box is open; those failures stay
    // quiet until it is dismissed.
    if (!failure.isEmpty() && !openErrorOpen) {
        openErrorOpen = true;
        const auto dismissed = qScopeGuard([this] { openErrorOpen = false; });
        prompts.error(failure);
    }
    return port.isOpen();
}

void BusTransactions::setUnattended(bool on) {
    // What was announced stays: its notice goes when the port opens.
    unattended = on;
}

void BusTransactions::sendstring(const QByteArray &frame) {
    if (frame.size() > frameLimit)
        throw std::length_error("A frame of " + std::to_string(frame.size()) +
                                " bytes is longer than the 255 bytes a frame may have");
    // Nothing that arrived before this frame can be its reply.
    rxbuffer.clear();
    port.discardInput();
    staleBytes.stop();
    // One write per byte, each handed to the system before the next: a write the system
    // rejects ends the frame at that byte, and a reply handled right after this call
    // can close the port without losing the frame.
    for (const char byte : frame)
        writeBytes(QByteArray(1, byte));
    writeBytes(QByteArray(1, char(frameChecksum(frame))));
    awaiting = true;
    windowExtended = false;
    sentAt.start();
    replyWindow.start();
    if (!Timer2.isActive())
        Timer2.start();
}

void BusTransactions::transmit(quint8 type, const QByteArray &frame) {
    msgtype = type;
    waitreply = 1;
    sendstring(frame);
}

void BusTransactions::writeRaw(const QByteArray &bytes) {
    writeBytes(bytes);
    // A download block is answered when the unit has stored it, which may take longer
    // than a message's reply window: the line stays taken until then, or until the
    // download ends.
    awaiting = true;
}

void BusTransactions::writeBytes(const QByteArray &bytes) {
    port.write(bytes);
    port.flush();
}

void BusTransactions::onWriteFailed(const QString &reason) {
    // What the system rejected will not be answered.
    Timer2.stop();
    endAwaiting();
    throw std::runtime_error(reason.toStdString());
}

void BusTransactions::closePort() {
    // Nothing more can arrive for the message on the line.
    endAwaiting();
    staleBytes.stop();
    port.close();
}

void BusTransactions::discardInput() {
    port.discardInput();
}

void BusTransactions::shutdown() {
    Timer2.stop();
    endAwaiting();
    staleBytes.stop();
    port.discardInput();
    port.discardOutput();
    port.close();
}

void BusTransactions::Comm1RxChar() {
    // The port signals nothing for bytes that arrive while a box opened from here is
    // open: they wait in its buffer, and the loop below takes them once the box is
    // dismissed, without waiting for further bytes.
    if (receiving)
        return;
    receiving = true;
    const auto done = qScopeGuard([this] { receiving = false; });
    while (port.bytesAvailable() > 0 && handleReceivedCharacters()) {
    }
}

bool BusTransactions::handleReceivedCharacters() {
    if (staleBytes.isActive()) {
        // The late reply of a given-up message: the line is free once it is over.
        port.discardInput();
        staleBytes.start();
        return false;
    }
    if (waitreply == 0) {
        port.discardInput();
        return false;
    }
    for (qint64 count = port.bytesAvailable(); count > 0 && port.isOpen(); --count) {
        const std::optional<quint8> byte = port.readByte();
        if (!byte)
            return false;
        if (*byte == '!')
            rxbuffer.clear();
        rxbuffer.append(char(*byte));
        if (rxbuffer.size() > rxbufferLimit) {
            rxbuffer.clear();
            port.discardInput();
            continue;
        }
        switch (replyIn(rxbuffer)) {
        case Reply::Acknowledge:
            Timer2.stop();
            endAwaiting();
            acknowledge(quint8(rxbuffer.at(9)));
            announceIfFree();
            break;
        case Reply::Refusal:
            Timer2.stop();
            endAwaiting();
            prompts.error(QStringLiteral("Kommunikációs hiba (ACK)!"));
            abandonTransaction();
            announceIfFree();
            break;
        case Reply::None:
            break;
        }
    }
    return true;
}

void BusTransactions::acknowledge(quint8 databyte) {
    switch (msgtype) {
    case 1:
        Q_EMIT promHeaderDue();
        break;
    case 2:
        Q_EMIT promPageDue();
        break;
    case 3:
        endDisplayCall();
        break;
    case 4:
        port.close();
        waitreply = 0;
        Q_EMIT printerStatusAcknowledged(databyte);
        break;
    case 5:
        Q_EMIT keyReported(databyte);
        break;
    default:
        break;
    }
}

// A refused or timed-out transaction, acted on by the kind of the message sent last when
// its box was dismissed.
void BusTransactions::abandonTransaction() {
    switch (msgtype) {
    case 1:
    case 2:
        Q_EMIT promSendingEnds();
        break;
    case 3:
        endDisplayCall();
        break;
    default:
        break;
    }
}

void BusTransactions::endDisplayCall() {
    port.close();
    waitreply = 0;
}

void BusTransactions::onReplyWindowEnded() {
    if (!awaiting)
        return;
    // A window that ends far later than it should (the program was held up, the
    // machine busy) may have a reply waiting behind it in the port: it gets one short
    // look before the message is given up.
    if (!windowExtended && sentAt.elapsed() > replyWindowMs + quietLineMs) {
        windowExtended = true;
        replyWindow.start(quietLineMs);
        return;
    }
    Comm1RxChar();
    if (!awaiting)
        return;
    endAwaiting();
    rxbuffer.clear();
    staleBytes.start();
}

void BusTransactions::onLineQuiet() {
    announceIfFree();
}

void BusTransactions::endAwaiting() {
    awaiting = false;
    replyWindow.stop();
    replyWindow.setInterval(replyWindowMs);
}

void BusTransactions::announceIfFree() {
    if (lineFree())
        Q_EMIT lineFreed();
}

void BusTransactions::Timer2Timer() {
    if (timeoutcount < 255)
        ++timeoutcount;
    if (timeoutcount > 3)
        Q_EMIT timeoutLimitReached();
    Timer2.stop();
    prompts.error(QStringLiteral("Időtúllépés (ACK)!"));
    commlog.append(QByteArrayLiteral("RS485-timeout"));
    abandonTransaction();
}
