#include "tools/unitsim/replywriter.h"

ReplyWriter::ReplyWriter(QObject *parent) : QObject(parent) {
    lineDelay.setSingleShot(true);
    lineDelay.setInterval(5);
    connect(&lineDelay, &QTimer::timeout, this, &ReplyWriter::onLineDelay);
}

QByteArray ReplyWriter::reply(bool acknowledge, quint8 data) {
    QByteArray bytes("!CENTRAL");
    bytes.append(acknowledge ? '*' : '?');
    bytes.append(static_cast<char>(data));
    return bytes;
}

void ReplyWriter::setDelay(int milliseconds) {
    lineDelay.setInterval(qMax(0, milliseconds));
}

void ReplyWriter::acknowledge(quint8 data) {
    enqueue(reply(true, data));
}

void ReplyWriter::refuse() {
    enqueue(reply(false, 0));
}

void ReplyWriter::clear() {
    pending.clear();
    lineDelay.stop();
}

void ReplyWriter::enqueue(const QByteArray &bytes) {
    pending.enqueue(bytes);
    if (!lineDelay.isActive())
        lineDelay.start();
}

void ReplyWriter::onLineDelay() {
    if (pending.isEmpty())
        return;
    emit replyReady(pending.dequeue());
    if (!pending.isEmpty())
        lineDelay.start();
}
