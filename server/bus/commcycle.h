#pragma once

#include <QObject>
#include <QTimer>

// The communication cycle: polls the ticket printer and, every 100 ticks, hands the bus
// to the call scheduler.
class CommCycle : public QObject {
    Q_OBJECT
public:
    explicit CommCycle(QObject *parent = nullptr);

    static constexpr quint8 callInterval = 100;

    quint8 polltick = 0;
    // 1 while the operator has communication started.
    quint8 commactive = 0;

    // The cycle timer.
    QTimer Timer3;

    // A counter took a ticket: its call goes out on the tenth tick from now instead of
    // waiting for the end of the running interval.
    void bringCallForward();
};
