#pragma once

#include <QByteArray>
#include <QObject>
#include <QQueue>
#include <QTimer>

// Answers each message with the units' one reply, "!CENTRAL", '*' or '?' and a data
// byte. Like a unit that turns the line round, it waits a short delay before
// answering; replies due close together leave in the order they were made.
class ReplyWriter : public QObject {
    Q_OBJECT
public:
    explicit ReplyWriter(QObject *parent = nullptr);

    static QByteArray reply(bool acknowledge, quint8 data);

    void setDelay(int milliseconds);
    int delay() const { return lineDelay.interval(); }
    void acknowledge(quint8 data);
    void refuse();
    // Drops replies not yet sent (the unit was switched silent).
    void clear();

signals:
    void replyReady(const QByteArray &bytes);

private:
    void enqueue(const QByteArray &bytes);
    void onLineDelay();

    QQueue<QByteArray> pending;
    QTimer lineDelay;
};
