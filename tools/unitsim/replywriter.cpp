// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/unitsim/replywriter.h"

// Queues each reply with the time it is due and lets one single-shot timer send them in order.
// acknowledge and refuse build the bytes and enqueue them; the timer runs for the head of the
// queue, and onLineDelay sends that one and starts the wait for the next.
ReplyWriter::ReplyWriter(QObject *parent) : QObject(parent) {
    clock.start();
    lineDelay.setSingleShot(true);
    lineDelay.setTimerType(Qt::PreciseTimer);
    connect(&lineDelay, &QTimer::timeout, this, &ReplyWriter::onLineDelay);
}

QByteArray ReplyWriter::reply(bool acknowledge, quint8 data) {
    QByteArray bytes("!CENTRAL");
    bytes.append(acknowledge ? '*' : '?');
    bytes.append(static_cast<char>(data));
    return bytes;
}

void ReplyWriter::setDelay(int milliseconds) {
    setDelay(UnitKind::Printer, milliseconds);
    setDelay(UnitKind::Display, milliseconds);
}

void ReplyWriter::setDelay(UnitKind kind, int milliseconds) {
    (kind == UnitKind::Printer ? printerDelay : displayDelay) = qMax(0, milliseconds);
}

void ReplyWriter::setJitter(int milliseconds, quint32 seed) {
    jitter = qMax(0, milliseconds);
    random.seed(seed);
}

int ReplyWriter::delay(UnitKind kind) const {
    return kind == UnitKind::Printer ? printerDelay : displayDelay;
}

void ReplyWriter::acknowledge(UnitKind kind, quint8 data) {
    enqueue(kind, reply(true, data));
}

void ReplyWriter::refuse(UnitKind kind) {
    enqueue(kind, reply(false, 0));
}

void ReplyWriter::clear() {
    pending.clear();
    lineDelay.stop();
}

void ReplyWriter::enqueue(UnitKind kind, const QByteArray &bytes) {
    // bounded excludes its limit, so jitter + 1 lets the full jitter occur. With no jitter nothing
    // is drawn from the sequence.
    const int extra = jitter > 0 ? int(random.bounded(jitter + 1)) : 0;
    pending.enqueue({bytes, clock.elapsed() + delay(kind) + extra});
    if (!lineDelay.isActive())
        startForHead();
}

void ReplyWriter::startForHead() {
    // A reply held up behind a slower one may be overdue: due at 1005 but reached at 1080, it
    // waits 0 ms rather than -75.
    lineDelay.start(int(qMax<qint64>(0, pending.head().dueMs - clock.elapsed())));
}

void ReplyWriter::onLineDelay() {
    if (pending.isEmpty())
        return;
    emit replyReady(pending.dequeue().bytes);
    if (!pending.isEmpty())
        startForHead();
}
