// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QTimer>

// The terminal's way back to the server: after an attempt fails or a connection ends,
// the next attempt is due after 1 s, then 2, 4, 8, 16 and 30 s, and every 30 s from then
// on, until a connection is made; then the next trouble starts again at 1 s. So PCs
// that boot in any order, a server restarted and a network that drops for a while all
// end with the terminal connected, and a server down all day costs one attempt in 30 s.
class Reconnection : public QObject {
    Q_OBJECT
public:
    static constexpr int firstDelayMs = 1000;
    static constexpr int longestDelayMs = 30000;

    explicit Reconnection(QObject *parent = nullptr);

    // Waiting for the next attempt.
    bool waiting() const { return retryTimer.isActive(); }
    // The wait of the attempt now due.
    int currentDelayMs() const { return retryTimer.interval(); }

    // An attempt failed or a connection ended: the next attempt after the current delay,
    // which then doubles (up to 30 s). While one is already due, nothing changes.
    void schedule();
    // A connection was made: the next trouble waits 1 s again.
    void connected();
    // No attempt is due any more (the program ends, or nowhere to connect to).
    void stop();

Q_SIGNALS:
    void attemptDue();

private:
    QTimer retryTimer;
    int delayMs = firstDelayMs;
};
