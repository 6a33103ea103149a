#pragma once

#include <functional>
#include <QDateTime>
#include <QObject>
#include <QTimer>

class BusTransactions;
class Queues;
class Scheduler;
class ServerSettings;
class TerminalService;
class TextTables;

// The communication cycle: polls the ticket printer, issues and prints a ticket for
// every reported button press, and every 100 ticks hands the bus to the call scheduler.
// The operator's start and stop commands run it, together with the TCP listener.
class CommCycle : public QObject {
    Q_OBJECT
public:
    CommCycle(const ServerSettings &settings, const TextTables &texts, Queues &queues,
              BusTransactions &bus, Scheduler &scheduler, TerminalService &terminals,
              QObject *parent = nullptr);

    static constexpr quint8 callInterval = 100;
    static constexpr int tickMs = 200;
    static constexpr int printPauseMs = 10000;

    // The cycle timer: 200 ms, 10 s for the one tick after a ticket print.
    QTimer Timer3;

    quint8 polltick = 0;
    // 1 while the operator has communication started.
    quint8 commactive = 0;
    // The printer's fault flags from its last poll reply (0 until the first one).
    quint8 prnstatus = 0;

    // The date and time printed on tickets.
    std::function<QDateTime()> clock = &QDateTime::currentDateTime;

    // The menu items "Kommunikáció inddítása" (start) and "Kommunikáció leállítása"
    // (stop).
    bool startItemEnabled() const { return startEnabled; }
    bool stopItemEnabled() const { return stopEnabled; }
    // The status timer enables the start item exactly while the TCP listener is closed.
    void setStartItemEnabled(bool enabled);

    // A counter took a ticket: its call goes out on the tenth tick from now instead of
    // waiting for the end of the running interval.
    void bringCallForward();

public Q_SLOTS:
    void Timer3Timer();
    // A poll was acknowledged with this data byte.
    void getkey(quint8 databyte);
    // Start: opens the TCP listener unless it is open, reloads the terminals' liveness,
    // forgives earlier time-outs and runs the cycle.
    void Communikciinddtsa1Click();
    // Stop: halts the cycle and closes the TCP listener.
    void Kommunikcilelltsa1Click();
    // The fourth reply time-out since the start: the cycle and the listener stop, the
    // menu stays as it is.
    void haltOnTimeouts();

Q_SIGNALS:
    void menuItemsChanged();

private:
    void setMenuItems(bool start, bool stop);

    const ServerSettings &settings;
    const TextTables &texts;
    Queues &queues;
    BusTransactions &bus;
    Scheduler &scheduler;
    TerminalService &terminals;
    bool startEnabled = true;
    bool stopEnabled = false;
};
