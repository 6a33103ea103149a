// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/unitsim/linepacing.h"

// Gives each byte an arrival time in put and queues it; release hands on those whose time has
// passed, then sets one single-shot timer for the last byte still queued.
LinePacing::LinePacing(QObject *parent) : QObject(parent) {
    clock.start();
    nextArrival.setSingleShot(true);
    nextArrival.setTimerType(Qt::PreciseTimer);
    connect(&nextArrival, &QTimer::timeout, this, &LinePacing::release);
}

void LinePacing::put(const QByteArray &bytes) {
    // The later time wins, so bytes put while earlier ones are still travelling line up behind
    // them.
    qint64 at = qMax(clock.nsecsElapsed() + turnaround, lineFreeAt);
    for (const char byte : bytes) {
        at += byteNanoseconds;
        travelling.enqueue({at, byte});
    }
    lineFreeAt = at;
    if (!nextArrival.isActive())
        release();
}

void LinePacing::release() {
    const qint64 now = clock.nsecsElapsed();
    QByteArray bytes;
    while (!travelling.isEmpty() && travelling.head().arrivesAt <= now)
        bytes.append(travelling.dequeue().value);
    if (!bytes.isEmpty())
        emit arrived(bytes);
    if (travelling.isEmpty())
        return;
    const qint64 wait = travelling.last().arrivesAt - now;
    // Rounded up to whole milliseconds so that the timer is not set short: two bytes take 520832
    // ns and wait 1 ms.
    nextArrival.start(int((wait + 999'999) / 1'000'000));
}
