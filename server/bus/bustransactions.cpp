// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/bus/bustransactions.h"

#include "common/prompts.h"
#include "server/bus/devicemessages.h"
#include "server/bus/serialport.h"
#include "server/core/commlog.h"
#include "server/core/serversettings.h"

#include <algorithm>
#include <QScopeGuard>
#include <stdexcept>
#include <utility>

namespace {

// A reply is exactly "!CENTRAL", '*' (acknowledged) or '?' (refused), and a data byte.
std::optional<bool> replyIn(const QByteArray &rxbuffer) {
    if (rxbuffer.size() != 10 || !rxbuffer.startsWith("!CENTRAL"))
        return std::nullopt;
    switch (rxbuffer.at(8)) {
    case '*':
        return true;
    case '?':
        return false;
    default:
        return std::nullopt;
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
                                 SerialPort &port, BusTiming timing, QObject *parent)
    : QObject(parent), settings(settings), prompts(prompts), commlog(commlog), port(port),
      deviceNames(settings), times(timing), window(timing.replyWindowMs) {
    Timer2.setInterval(times.replyTimeoutMs);
    // A coarse timer may be off by a second either way; the 20 s count exactly.
    Timer2.setTimerType(Qt::PreciseTimer);
    connect(&Timer2, &QTimer::timeout, this, &BusTransactions::Timer2Timer);
    replyWindow.setSingleShot(true);
    replyWindow.setTimerType(Qt::PreciseTimer);
    connect(&replyWindow, &QTimer::timeout, this, &BusTransactions::onReplyWindowEnded);
    quietLine.setSingleShot(true);
    connect(&quietLine, &QTimer::timeout, this, &BusTransactions::onLineQuiet);
    drainLimit.setSingleShot(true);
    connect(&drainLimit, &QTimer::timeout, this, &BusTransactions::onDrainLimit);
    connect(&port, &SerialPort::charactersReceived, this, &BusTransactions::Comm1RxChar);
    // Queued, so that the error reaches the general error handler from a handler of its
    // own instead of unwinding through the serial port's code.
    connect(&port, &SerialPort::writeFailed, this, &BusTransactions::onWriteFailed,
            Qt::QueuedConnection);
}

int BusTransactions::waiting(MessageKind kind) const {
    return int(std::count_if(queue.begin(), queue.end(),
                             [kind](const BusMessage &message) { return message.kind == kind; }));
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
    if (!on)
        silent = false;
}

void BusTransactions::setReplyTimeoutCounting(bool on) {
    if (!on)
        Timer2.stop();
    else if (!Timer2.isActive())
        Timer2.start();
}

void BusTransactions::submit(BusMessage message) {
    if (message.frame.size() > frameLimit)
        throw std::length_error("A frame of " + std::to_string(message.frame.size()) +
                                " bytes is longer than the 255 bytes a frame may have");
    if (message.kind == MessageKind::Poll && waiting(MessageKind::Poll) > 0)
        return;
    queue.push_back(std::move(message));
    sendWaiting();
}

std::deque<BusMessage>::iterator BusTransactions::nextDue() {
    // Calls and prints due go before the download's start and the poll. While the units
    // are silent only polls go: what else waits is kept for when they answer.
    static constexpr MessageKind turns[] = {MessageKind::DisplayCall, MessageKind::PrinterCommand,
                                            MessageKind::DownloadStart, MessageKind::Poll};
    for (const MessageKind kind : turns) {
        if (silent && kind != MessageKind::Poll)
            continue;
        const auto first = std::find_if(queue.begin(), queue.end(),
                                        [kind](const BusMessage &m) { return m.kind == kind; });
        if (first != queue.end() && (!first->mayGo || first->mayGo()))
            return first;
    }
    return queue.end();
}

void BusTransactions::sendWaiting() {
    if (sending)
        return;
    sending = true;
    const auto done = qScopeGuard([this] { sending = false; });
    while (lineState == LineState::Idle && nextDue() != queue.end()) {
        // An error box about the port runs the event loop: the queue and the line are
        // looked at again once it is dismissed.
        if (!comportopen() || lineState != LineState::Idle)
            return;
        const auto due = nextDue();
        if (due == queue.end())
            return;
        BusMessage message = std::move(*due);
        queue.erase(due);
        send(std::move(message));
    }
}

void BusTransactions::send(BusMessage message) {
    lastKind = message.kind;
    givenUp = MessageKind::None;
    if (message.goingOut)
        message.goingOut();
    sendstring(message.frame);
}

void BusTransactions::sendstring(const QByteArray &frame) {
    // Nothing that arrived before this frame can be its reply.
    rxbuffer.clear();
    port.discardInput();
    stopLineTimers();
    // One write per byte, each handed to the system before the next: a write the system
    // rejects ends the frame at that byte, and a reply handled right after this call
    // can close the port without losing the frame.
    for (const char byte : frame)
        writeBytes(QByteArray(1, byte));
    writeBytes(QByteArray(1, char(frameChecksum(frame))));
    lineState = LineState::AwaitingReply;
    windowExtended = false;
    sentAt.start();
    replyWindow.start(window);
    if (!Timer2.isActive()) {
        Timer2.start();
        if (!silent)
            unansweredSince.start();
    }
}

void BusTransactions::sendBlock(const QByteArray &bytes) {
    if (lineState != LineState::Streaming)
        return;
    lastKind = MessageKind::DownloadBlock;
    rxbuffer.clear();
    writeBytes(bytes);
    // A unit that stops acknowledging ends the download by the reply time-out.
    if (!Timer2.isActive())
        Timer2.start();
}

void BusTransactions::endStream() {
    std::erase_if(queue, [](const BusMessage &m) { return m.kind == MessageKind::DownloadStart; });
    const bool downloadOnLine =
        lastKind == MessageKind::DownloadStart || lastKind == MessageKind::DownloadBlock;
    if (givenUp == MessageKind::DownloadStart)
        givenUp = MessageKind::None;
    if (!downloadOnLine || (lineState == LineState::Idle && !port.isOpen()))
        return;
    Timer2.stop();
    closeLine();
    enterIdle();
}

void BusTransactions::writeBytes(const QByteArray &bytes) {
    port.write(bytes);
    port.flush();
}

void BusTransactions::onWriteFailed(const QString &reason) {
    // What the system rejected will not be answered.
    Timer2.stop();
    stopLineTimers();
    givenUp = MessageKind::None;
    lineState = LineState::Idle;
    throw std::runtime_error(reason.toStdString());
}

void BusTransactions::closePort() {
    // Nothing more can arrive for the message on the line.
    stopLineTimers();
    givenUp = MessageKind::None;
    lineState = LineState::Idle;
    closeLine();
}

void BusTransactions::shutdown() {
    Timer2.stop();
    stopLineTimers();
    queue.clear();
    givenUp = MessageKind::None;
    lineState = LineState::Idle;
    port.discardInput();
    port.discardOutput();
    closeLine();
}

void BusTransactions::closeLine() {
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
    if (lineState == LineState::Draining)
        quietLine.start(times.quietLineMs);
    // Only a message on the line, or one given up with nothing sent since, can own a reply.
    if (lineState == LineState::Idle && givenUp == MessageKind::None) {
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
        if (const std::optional<bool> acknowledged = replyIn(rxbuffer)) {
            onReply(*acknowledged, quint8(rxbuffer.at(9)));
            return true;
        }
    }
    return true;
}

void BusTransactions::onReply(bool acknowledged, quint8 databyte) {
    const bool late = lineState == LineState::Draining || lineState == LineState::Idle;
    const MessageKind kind = late                                ? givenUp
                             : lineState == LineState::Streaming ? MessageKind::DownloadBlock
                                                                 : lastKind;
    Timer2.stop();
    noteAnswer();
    if (late)
        noteLateReply();
    if (kind == MessageKind::Poll || kind == MessageKind::PrinterCommand) {
        printerReplies[nextPrinterReply] = sentAt.elapsed();
        nextPrinterReply = (nextPrinterReply + 1) % keptPrinterReplies;
    }
    givenUp = MessageKind::None;
    stopLineTimers();
    if (lineState != LineState::Streaming)
        lineState = LineState::Idle;
    if (acknowledged) {
        acknowledge(kind, databyte);
    } else {
        prompts.error(QStringLiteral("Kommunikációs hiba (ACK)!"));
        abandon(kind);
    }
    sendWaiting();
}

void BusTransactions::acknowledge(MessageKind kind, quint8 databyte) {
    switch (kind) {
    case MessageKind::DownloadStart:
        lineState = LineState::Streaming;
        Q_EMIT promHeaderDue();
        break;
    case MessageKind::DownloadBlock:
        Q_EMIT promPageDue();
        break;
    case MessageKind::DisplayCall:
        closeLine();
        break;
    case MessageKind::PrinterCommand:
        closeLine();
        Q_EMIT printerStatusAcknowledged(databyte);
        break;
    case MessageKind::Poll:
        Q_EMIT keyReported(databyte);
        break;
    case MessageKind::None:
        break;
    }
}

// A refused or timed-out transaction. A call's port is closed only if nothing else went
// out while its box was open.
void BusTransactions::abandon(MessageKind kind) {
    switch (kind) {
    case MessageKind::DownloadStart:
    case MessageKind::DownloadBlock:
        Q_EMIT promSendingEnds();
        break;
    case MessageKind::DisplayCall:
        if (lineState == LineState::Idle)
            closeLine();
        break;
    default:
        break;
    }
}

qint64 BusTransactions::printerReplyMs() const {
    return *std::max_element(printerReplies.cbegin(), printerReplies.cend());
}

void BusTransactions::noteAnswer() {
    babbleReported = false;
    if (std::exchange(silent, false))
        Q_EMIT unitsAnswerAgain(unansweredSince.elapsed());
}

// A unit that answers later than the window answers late every time: the window grows
// to a quarter more than this reply took, in whole 100 ms, up to the cap.
void BusTransactions::noteLateReply() {
    const qint64 late = sentAt.elapsed();
    if (late <= window)
        return;
    const int lengthened =
        int(std::min<qint64>(times.replyWindowCapMs, (late * 5 / 4 + 99) / 100 * 100));
    if (lengthened <= window)
        return;
    window = lengthened;
    Q_EMIT replyWindowLengthened(int(late), window);
}

void BusTransactions::onReplyWindowEnded() {
    if (lineState != LineState::AwaitingReply)
        return;
    // A window that ends far later than it should (the program was held up, the
    // machine busy) may have a reply waiting behind it in the port: it gets one short
    // look before the message is given up.
    if (!windowExtended && sentAt.elapsed() > window + times.quietLineMs) {
        windowExtended = true;
        replyWindow.start(times.quietLineMs);
        return;
    }
    Comm1RxChar();
    if (lineState != LineState::AwaitingReply)
        return;
    givenUp = lastKind;
    lineState = LineState::Draining;
    quietLine.start(times.quietLineMs);
    drainLimit.start(times.drainLimitMs);
}

void BusTransactions::onLineQuiet() {
    if (lineState == LineState::Draining)
        enterIdle();
}

void BusTransactions::onDrainLimit() {
    if (lineState != LineState::Draining)
        return;
    if (!std::exchange(babbleReported, true))
        Q_EMIT lineBabbling();
    enterIdle();
}

void BusTransactions::stopLineTimers() {
    replyWindow.stop();
    quietLine.stop();
    drainLimit.stop();
}

void BusTransactions::enterIdle() {
    stopLineTimers();
    lineState = LineState::Idle;
    sendWaiting();
}

void BusTransactions::Timer2Timer() {
    if (timeoutcount < 255)
        ++timeoutcount;
    Timer2.stop();
    // Nothing answered for 20 s: the message on the line, if any, is over.
    if (lineState == LineState::AwaitingReply || lineState == LineState::Draining) {
        stopLineTimers();
        givenUp = MessageKind::None;
        lineState = LineState::Idle;
    }
    if (unattended) {
        // Nobody is there to click a box: the units are marked silent once, and slow
        // polls look for them while the clerks are served.
        commlog.append(QByteArrayLiteral("RS485-timeout"));
        if (!std::exchange(silent, true))
            Q_EMIT unitsFellSilent();
    } else {
        if (timeoutcount > 3)
            Q_EMIT timeoutLimitReached();
        prompts.error(QStringLiteral("Időtúllépés (ACK)!"));
        commlog.append(QByteArrayLiteral("RS485-timeout"));
    }
    abandon(lastKind);
    sendWaiting();
}
