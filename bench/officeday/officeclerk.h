// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QSet>
#include <QTcpSocket>
#include <QTimer>
#include <random>

// One clerk at a counter, with the terminal's own requests: the status ("RS") once a
// second and, whenever the clerk is free and a customer waits, the next customer ("NN");
// then the clerk serves for a random time (log-normal) before taking the next, and now and
// then (`breakChance` of the customers) is away for ten minutes after serving. The
// terminal is not told which customer "NN" gave it: the clerk sees it on the display, the
// first new call to the counter after asking. When none comes within 20 s the ask found
// nobody (another counter serving the same queue took the customer in the same moment)
// and the clerk is free again.
class OfficeClerk : public QObject {
    Q_OBJECT
public:
    // A take whose customer was called to the counter.
    struct Take {
        int counter = 0;
        int ticket = 0;
        qint64 atMs = 0;
        // How long the clerk then served the customer, and was away after.
        qint64 serviceMs = 0;
        qint64 awayMs = 0;
    };

    // The spread of the log-normal service times (the standard deviation of their logarithm).
    static constexpr double serviceSpread = 0.5;
    static constexpr qint64 breakMs = 10 * 60 * 1000;

    OfficeClerk(int counter, quint16 port, quint32 seed, double medianServiceSeconds,
                double breakChance, const QElapsedTimer &clock, QObject *parent = nullptr);

    void start();
    // A display call went out to `counter` (1 to 8).
    void onCalled(int ticket, int counter);
    // The day is over: the clerk takes nobody more, but the terminal keeps asking.
    void stopTaking() { taking = false; }

    QList<Take> takes;
    // Asks for the next customer that called nobody.
    int asksUnanswered = 0;
    qint64 polls = 0;
    qint64 replies = 0;

private:
    void poll();
    void onReply();
    void onUnanswered();

    const int counter;
    const quint16 port;
    const QElapsedTimer &clock;
    QTcpSocket socket;
    QTimer pollTimer;
    std::mt19937 random;
    std::lognormal_distribution<double> serviceSeconds;
    std::bernoulli_distribution takesBreak;
    QByteArray received;
    bool awaitingReply = false;
    bool taking = true;
    qint64 freeAtMs = 0;
    // The ask waiting for its call, and the tickets already called here.
    std::optional<Take> asked;
    QTimer unanswered;
    QSet<int> calledHere;
};
