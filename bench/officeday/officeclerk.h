// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>
#include <random>

// One clerk at a counter, with the terminal's own requests: the status ("RS") once a
// second and, whenever the clerk is free and a customer waits, the next customer ("NN");
// then the clerk serves for a random time (log-normal) before taking the next.
class OfficeClerk : public QObject {
    Q_OBJECT
public:
    struct Take {
        int counter = 0;
        int ticket = 0;
        qint64 atMs = 0;
        // How long the clerk then served the customer.
        qint64 serviceMs = 0;
    };

    // The spread of the log-normal service times (the standard deviation of their logarithm).
    static constexpr double serviceSpread = 0.5;

    OfficeClerk(int counter, quint16 port, quint32 seed, double medianServiceSeconds,
                const QElapsedTimer &clock, QObject *parent = nullptr);

    void start();
    // The day is over: the clerk takes nobody more, but the terminal keeps asking.
    void stopTaking() { taking = false; }

    QList<Take> takes;
    int waitingNow = -1; // the counter's waiting customers in the latest reply
    qint64 polls = 0;
    qint64 replies = 0;

private:
    void poll();
    void onReply();

    const int counter;
    const quint16 port;
    const QElapsedTimer &clock;
    QTcpSocket socket;
    QTimer pollTimer;
    std::mt19937 random;
    std::lognormal_distribution<double> serviceSeconds;
    QByteArray received;
    bool awaitingReply = false;
    bool taking = true;
    qint64 freeAtMs = 0;
};
