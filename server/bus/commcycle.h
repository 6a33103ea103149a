// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <deque>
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
// every reported button press, and hands the bus to the call scheduler for its runs.
// The operator's start and stop commands run it, together with the TCP listener.
//
// Every tick sends at most one message, and only when the line is free (the last
// message answered or given up), so a reply is never read as another message's. The
// scheduler keeps its own time in polltick: a clerk's take, call by number or repeat
// brings its run to about 2 s later, and while first calls wait it runs every 2 s; a
// ticket print pauses only the printer's polls and prints, never the display calls.
//
// A ticket's print goes out once its issued event is on the disk (the history says so
// when its writer has committed it), so a number on paper is never given again after
// a power cut. The cycle waits for that, not the calling thread: it keeps polling
// meanwhile, and prints wait in the order of their presses. A disk that takes longer
// than issuedWaitTicks, or refuses, gets the ticket printed all the same.
class CommCycle : public QObject {
    Q_OBJECT
public:
    CommCycle(const ServerSettings &settings, const TextTables &texts, Queues &queues,
              BusTransactions &bus, Scheduler &scheduler, TerminalService &terminals,
              QObject *parent = nullptr);

    static constexpr quint8 callInterval = 100;
    // How far before the end of the interval a clerk's call brings the run: about 2 s,
    // which is also the pace of the runs while first calls wait.
    static constexpr quint8 callLeadAfterTake = 10;
    static constexpr int tickMs = 200;
    static constexpr int printPauseMs = 10000;
    static constexpr int printPauseTicks = printPauseMs / tickMs;
    // How long a print waits for its issued event to reach the disk: 2 s.
    static constexpr int issuedWaitTicks = 10;

    // The cycle timer: 200 ms.
    QTimer Timer3;

    quint8 polltick = 0;
    // 1 while the operator has communication started.
    quint8 commactive = 0;
    // The printer's fault flags from its last poll reply (0 until the first one).
    quint8 prnstatus = 0;
    // Ticks left of the printer's pause after a ticket message.
    int printerPause = 0;

    // The date and time printed on tickets.
    std::function<QDateTime()> clock = &QDateTime::currentDateTime;

    // The menu items "Kommunikáció inddítása" (start) and "Kommunikáció leállítása"
    // (stop).
    bool startItemEnabled() const { return startEnabled; }
    bool stopItemEnabled() const { return stopEnabled; }
    // The status timer enables the start item exactly while the TCP listener is closed.
    void setStartItemEnabled(bool enabled);

    // Hands an issued ticket to the history; returns what its print waits for, 0 for
    // nothing.
    std::function<quint64(quint8 button, quint32 queued, bool sent)> recordIssued;
    // Whether the history has that on the disk, or is not to be waited for.
    std::function<bool(quint64 sequence)> issuedWritten;
    // A ticket goes to the printer before its issued event reached the disk.
    std::function<void(quint16 ticket)> printedUnwritten;

    // Ticket messages that wait for their issued event or for the printer.
    int printsWaiting() const { return int(prints.size()); }

    // A clerk asked for a call (a take, a call by number, a repeat): the next scheduler
    // run comes at the latest on the tenth tick from now. A run due sooner is not put
    // off; later runs follow every ten ticks while first calls wait.
    void bringCallForward();

public Q_SLOTS:
    void Timer3Timer();
    // The history wrote, or the line became free: the next print goes out if it may.
    void sendWaitingPrint();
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
    // tells whether its ticket message goes to the printer.
    void ticketIssued(quint8 button, quint32 queued, bool sent);

private:
    struct WaitingPrint {
        QByteArray message;
        quint64 sequence = 0;
        quint16 ticket = 0;
        int ticksWaited = 0;
    };

    void setMenuItems(bool start, bool stop);
    bool printMayGo() const;

    const ServerSettings &settings;
    const TextTables &texts;
    Queues &queues;
    BusTransactions &bus;
    Scheduler &scheduler;
    TerminalService &terminals;
    bool startEnabled = true;
    bool stopEnabled = false;
    std::deque<WaitingPrint> prints;
};
