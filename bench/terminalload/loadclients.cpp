// SPDX-License-Identifier: GPL-3.0-or-later
#include "loadclients.h"

#include "common/terminalprotocol.h"

#include <ctime>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <utility>

namespace {
constexpr int connectBatch = 4;
constexpr int connectPauseMs = 5;
constexpr int drainMs = 1000;
// Two code bytes, one status byte and two three-character number fields: 2 + 1 + 3 + 3.
constexpr qsizetype replySize = 9;
constexpr qint64 lostAfterNs = 1000000000;

// Accepts a right-aligned number padded with spaces: "  7", " 42" and "305" pass. "4 2" fails
// because a space may not follow a digit, and "---" fails because the last character must be a
// digit.
bool isNumberField(QByteArrayView field) {
    if (field.size() != 3 || field.back() < '0' || field.back() > '9')
        return false;
    bool digits = false;
    for (const char c : field.first(2)) {
        if (c >= '0' && c <= '9')
            digits = true;
        else if (c != ' ' || digits)
            return false;
    }
    return true;
}

// "ST", a status byte with only the four fault bits, the next ticket ("---" exactly when
// nobody waits) and the waiting count.
bool isCorrectStatusReply(QByteArrayView reply) {
    // The caller passes exactly nine bytes, so the fixed offsets here stay in range. A status byte
    // of 0x0F passes the mask, 0x10 does not.
    if (!reply.startsWith(TerminalProtocol::statusReplyCode) || (quint8(reply[2]) & 0xF0) != 0)
        return false;
    const QByteArrayView next = reply.sliced(3, 3);
    const QByteArrayView waiting = reply.sliced(6, 3);
    if (!isNumberField(waiting))
        return false;
    // Both fields must agree: "---" with "  0" and " 12" with "  3" are correct, while "---" with
    // "  3" or " 12" with "  0" is malformed.
    const bool empty = waiting == QByteArrayView("  0");
    return empty ? next == QByteArrayView("---") : isNumberField(next);
}
} // namespace

LoadClients::LoadClients(const Options &options, clockid_t serverCpuClock)
    : options(options), serverCpuClock(serverCpuClock) {}

LoadClients::~LoadClients() = default;

// CLOCK_THREAD_CPUTIME_ID measures the calling thread, so the clients' figure is right only when
// read on the client thread. The server's clock id names one particular thread and can be read
// from here too.
qint64 LoadClients::cpuNs(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void LoadClients::run() {
    clock.start();
    // The server lets only a few connections wait to be accepted: connect in small
    // batches rather than all at once.
    connector = new QTimer(this);
    connect(connector, &QTimer::timeout, this, &LoadClients::connectNext);
    connector->start(connectPauseMs);
}

void LoadClients::connectNext() {
    // The size counts terminals created, not yet connected. With 200 connections the timer fires
    // 50 times, 5 ms apart, before it is stopped below.
    for (int i = 0; i < connectBatch && int(terminals.size()) < options.connections; ++i) {
        auto terminal = std::make_unique<Terminal>();
        terminal->counter = int(terminals.size()) % 8;
        terminal->socket = new QTcpSocket(this);
        Terminal *t = terminal.get();
        connect(t->socket, &QTcpSocket::connected, this, [this, t] {
            t->socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            // The last terminal to connect starts the polling, so the time spent connecting stays
            // outside the measured window.
            if (++connected == options.connections)
                startPolling();
        });
        connect(t->socket, &QTcpSocket::readyRead, this, [this, t] { readReplies(*t); });
        connect(t->socket, &QTcpSocket::disconnected, this, [this] { ++results.disconnects; });
        t->socket->connectToHost(QHostAddress::LocalHost, options.port);
        terminals.push_back(std::move(terminal));
    }
    if (int(terminals.size()) == options.connections)
        connector->stop();
}

// Takes the starting values that stop() subtracts from, then gives each terminal its own repeating
// timer.
void LoadClients::startPolling() {
    polling = true;
    serverCpuAtStart = cpuNs(serverCpuClock);
    clientsCpuAtStart = cpuNs(CLOCK_THREAD_CPUTIME_ID);
    windowStart = clock.nsecsElapsed();
    // Whole milliseconds: 10 polls per second give 100 ms, 3 give 333 ms.
    const int interval = 1000 / options.pollsPerSecond;
    for (auto &terminal : terminals) {
        auto timer = std::make_unique<QTimer>();
        timer->setTimerType(Qt::PreciseTimer);
        Terminal *t = terminal.get();
        connect(timer.get(), &QTimer::timeout, this, [this, t] { tick(*t); });
        // Spread the terminals over the interval, as real ones would be.
        QTimer *raw = timer.get();
        // The poll timer is also the context of this single shot, so destroying the timer cancels
        // a start that is still pending.
        QTimer::singleShot(QRandomGenerator::global()->bounded(interval), raw,
                           [raw, interval] { raw->start(interval); });
        pollTimers.push_back(std::move(timer));
    }
    QTimer::singleShot(options.seconds * 1000, this, &LoadClients::stop);
}

// One timer step of a terminal: it either waits for the open request, sends a command or sends a
// status request, never two of these.
void LoadClients::tick(Terminal &terminal) {
    if (!polling)
        return;
    const qint64 now = clock.nsecsElapsed();
    if (terminal.sentAt >= 0) {
        // A deferred tick returns before the tick count goes up, so waiting also postpones the
        // next command.
        if (now - terminal.sentAt < lostAfterNs) {
            ++results.deferred;
            return;
        }
        ++results.lost;
        // The lost request is given up and the same tick goes on to send something new.
        terminal.sentAt = -1;
    }
    ++terminal.ticks;
    if (terminal.ticks % options.commandEvery == 0) {
        // With a command every 20 ticks, tick 20 gives kind 1, tick 40 kind 2, tick 60 kind 3 and
        // tick 80 kind 0.
        const int kind = (terminal.ticks / options.commandEvery) % 4;
        // The upper bound is exclusive: 1 to 999, at most three digits.
        const int number = QRandomGenerator::global()->bounded(1, 1000);
        QByteArray command;
        switch (kind) {
        case 0:
            command = buildNextCustomerRequest(terminal.counter);
            break;
        case 1:
            command = buildCallNumberRequest(terminal.counter, number);
            break;
        case 2:
            command = buildRepeatCallRequest(terminal.counter, QByteArray::number(number));
            break;
        default:
            command = buildDeleteCallRequest(terminal.counter, QByteArray::number(number));
            break;
        }
        terminal.socket->write(command);
        ++results.commands;
        // sentAt stays at -1 after a command, so the next tick does not wait for an answer to it.
        return;
    }
    terminal.sentAt = now;
    terminal.socket->write(buildStatusRequest(terminal.counter));
    ++results.requests;
}

void LoadClients::readReplies(Terminal &terminal) {
    terminal.received += terminal.socket->readAll();
    const qint64 now = clock.nsecsElapsed();
    // TCP may split or join replies. Of 14 bytes received, the first nine are checked as one reply
    // and the other five wait for the next readyRead.
    while (terminal.received.size() >= replySize) {
        const QByteArray reply = terminal.received.first(replySize);
        terminal.received.remove(0, replySize);
        ++results.replies;
        if (isCorrectStatusReply(reply))
            ++results.correct;
        else
            ++results.malformed;
        // A reply that comes after its request was given up, with no newer one open, is counted
        // but not timed.
        if (terminal.sentAt >= 0)
            results.latenciesNs.push_back(now - terminal.sentAt);
        terminal.sentAt = -1;
    }
}

// Closes the window before the drain: times and CPU use are fixed here, while readReplies() can
// still add to the reply counts until the sockets are gone.
void LoadClients::stop() {
    polling = false;
    results.windowNs = clock.nsecsElapsed() - windowStart;
    results.serverCpuNs = cpuNs(serverCpuClock) - serverCpuAtStart;
    results.clientsCpuNs = cpuNs(CLOCK_THREAD_CPUTIME_ID) - clientsCpuAtStart;
    pollTimers.clear();
    // Replies still on their way are counted for a moment longer.
    QTimer::singleShot(drainMs, this, [this] {
        for (auto &terminal : terminals) {
            // Disconnected first, so that the abort below is not counted as a lost connection.
            terminal->socket->disconnect(this);
            terminal->socket->abort();
            // The sockets are deleted here, on the thread they live in, before finished() lets
            // that thread end.
            delete std::exchange(terminal->socket, nullptr);
        }
        Q_EMIT finished();
    });
}
