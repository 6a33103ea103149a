// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <vector>

class QTcpSocket;

// Simulated clerk terminals, run on a thread of their own: each connects to the server,
// then polls "RS" at the given rate and, every `commandEvery`-th tick, sends a call
// command instead. Every "ST" reply is checked and timed.
//
// The protocol takes each received chunk as one message, so two requests that reach the
// server together count as one. A terminal therefore sends nothing while its status
// request is unanswered (that tick is counted as deferred), and sends its next status
// request no sooner than one interval after a command; a request still unanswered after
// a second counts as lost.
class LoadClients : public QObject {
    Q_OBJECT
public:
    struct Options {
        quint16 port = 0;
        int connections = 200;
        int pollsPerSecond = 10;
        int seconds = 30;
        int commandEvery = 20;
    };

    struct Results {
        qint64 requests = 0;
        qint64 commands = 0;
        qint64 replies = 0;
        qint64 correct = 0;
        qint64 malformed = 0;
        qint64 deferred = 0; // ticks skipped while the terminal's request was unanswered
        qint64 lost = 0;     // requests unanswered after a second
        qint64 disconnects = 0;
        std::vector<qint64> latenciesNs;
        qint64 serverCpuNs = 0;
        qint64 clientsCpuNs = 0;
        qint64 windowNs = 0;
    };

    LoadClients(const Options &options, clockid_t serverCpuClock);
    ~LoadClients() override;

    Results results;

public Q_SLOTS:
    void run();

Q_SIGNALS:
    void finished();

private:
    struct Terminal {
        QTcpSocket *socket = nullptr;
        int counter = 0;
        int ticks = 0;
        qint64 sentAt = -1; // when the unanswered status request went out; -1: none
        QByteArray received;
    };

    void connectNext();
    void startPolling();
    void tick(Terminal &terminal);
    void readReplies(Terminal &terminal);
    void stop();
    static qint64 cpuNs(clockid_t clock);

    Options options;
    clockid_t serverCpuClock;
    std::vector<std::unique_ptr<Terminal>> terminals;
    std::vector<std::unique_ptr<QTimer>> pollTimers;
    QTimer *connector = nullptr;
    int connected = 0;
    bool polling = false;
    QElapsedTimer clock;
    qint64 serverCpuAtStart = 0;
    qint64 clientsCpuAtStart = 0;
    qint64 windowStart = 0;
};
