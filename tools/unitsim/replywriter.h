// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/unitsim/unitkind.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QQueue>
#include <QRandomGenerator>
#include <QTimer>

// Answers each message with the units' one reply, "!CENTRAL", '*' or '?' and a data
// byte. Like a unit that turns the line round, it waits a short delay before
// answering: each kind of unit its own, plus a random jitter up to a set bound, as a
// busy unit or a USB adapter adds. Replies leave in the order they were made.
class ReplyWriter : public QObject {
    Q_OBJECT
public:
    explicit ReplyWriter(QObject *parent = nullptr);

    static QByteArray reply(bool acknowledge, quint8 data);

    // The same delay for both kinds of unit.
    void setDelay(int milliseconds);
    void setDelay(UnitKind kind, int milliseconds);
    // Each reply waits a further 0 to `milliseconds`, drawn from `seed`'s sequence.
    void setJitter(int milliseconds, quint32 seed);
    int delay(UnitKind kind = UnitKind::Printer) const;
    void acknowledge(UnitKind kind, quint8 data);
    void refuse(UnitKind kind);
    // Drops replies not yet sent (the unit was switched silent).
    void clear();

signals:
    void replyReady(const QByteArray &bytes);

private:
    struct Pending {
        QByteArray bytes;
        qint64 dueMs;
    };
    void enqueue(UnitKind kind, const QByteArray &bytes);
    void startForHead();
    void onLineDelay();

    int printerDelay = 5;
    int displayDelay = 5;
    int jitter = 0;
    QRandomGenerator random;
    QElapsedTimer clock;
    QQueue<Pending> pending;
    QTimer lineDelay;
};
