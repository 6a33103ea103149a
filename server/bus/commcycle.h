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
//
// polltick counts time in 200 ms ticks, not timer events: the tick that ends a print
// pause counts as the ticks the pause spanned. Otherwise every print would stretch the
// call interval by 10 s, and under a rush at the printer no call would ever go out.
class CommCycle : public QObject {
    Q_OBJECT
public:
    CommCycle(const ServerSettings &settings, const TextTables &texts, Queues &queues,
              BusTransactions &bus, Scheduler &scheduler, TerminalService &terminals,
              QObject *parent = nullptr);

    static constexpr quint8 callInterval = 100;
    // How far before the end of the interval a take brings the call: about 2 s.
    static constexpr quint8 callLeadAfterTake = 10;
    static constexpr int tickMs = 200;
    static constexpr int printPauseMs = 10000;

    // The cycle timer: 200 ms, 10 s for the one tick after a ticket print.
    QTimer Timer3;

    quint8 polltick = 0;
    // Takes whose brought-forward run has not come yet. Each take gets a run of its own,
    // so counters that take at the same moment are all called a few seconds apart
    // instead of the later ones waiting for the end of the next whole interval.
    quint8 takesAwaitingRun = 0;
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

    // A counter took a ticket: the next scheduler run comes at the latest on the tenth
    // tick from now instead of at the end of the running interval. A run that is due
    // sooner is not put off; a run already owed to an earlier take is followed by one
    // for this take ten ticks later.
    void bringCallForward();

public Q_SLOTS:
    void Timer3Timer();
    // A poll was acknowledged with this data byte.
    void getkey(quint8 databyte);
    // Start: opens the TCP listener unless it is open, reloads the terminals' liveness,
    // forgives earlier time-outs and runs the cycle. A listener that can't be opened
    // ends the command after its error box, with nothing else changed.
    void Communikciinddtsa1Click();
    // Stop: halts the cycle and closes the TCP listener.
    void Kommunikcilelltsa1Click();
    // The fourth reply time-out since the start: the cycle and the listener stop, the
    // menu stays as it is.
    void haltOnTimeouts();

Q_SIGNALS:
    void menuItemsChanged();
    // A ticket was issued into the queue of `button` (the result of setinfifo); `sent`
    // tells whether its ticket message goes to the printer. Emitted before the message
    // is handed to the line, so a ticket on paper is always on record.
    void ticketIssued(quint8 button, quint32 queued, bool sent);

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
