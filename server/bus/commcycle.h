// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <QDateTime>
#include <QObject>
#include <QTimer>

class BusTransactions;
class Queues;
class Scheduler;
class ServerSettings;
class TextTables;

// The communication cycle: polls the ticket printer, issues and prints a ticket for
// every reported button press, and runs the call scheduler. Every message goes to the
// bus, which sends it when the line is free. The operator's start and stop commands run
// it; the server opens and closes the TCP listener beside it.
//
// The scheduler keeps its own time in polltick: a clerk's take, call by number or repeat
// brings its run to about 2 s later, and so does a repeat falling due; while calls are
// due it runs every 2 s, else every 20 s. A ticket print pauses only the printer's polls
// and prints, never the display calls. A run that falls due while its previous call
// still waits for the line is made once that call went out. While the units are silent
// under an unattended start, the printer is polled every silentRetryTicks and no run is
// made: the calls wait in the call table.
//
// A ticket's print goes out once its issued event is on the disk (the history says so
// when its writer has committed it), so a number on paper is never given again after
// a power cut. The bus holds the print meanwhile, not the calling thread: polls go on,
// and prints keep the order of their presses. A disk that takes longer than
// issuedWaitTicks, or refuses, gets the ticket printed all the same.
class CommCycle : public QObject {
    Q_OBJECT
public:
    CommCycle(const ServerSettings &settings, const TextTables &texts, Queues &queues,
              BusTransactions &bus, Scheduler &scheduler, QObject *parent = nullptr);

    static constexpr quint8 callInterval = 100;
    // How far before the end of the interval a clerk's call brings the run: about 2 s,
    // which is also the pace of the runs while first calls wait.
    static constexpr quint8 callLeadAfterTake = 10;
    static constexpr int tickMs = 200;
    static constexpr int printPauseMs = 10000;
    static constexpr int printPauseTicks = printPauseMs / tickMs;
    // How long a print waits for its issued event to reach the disk: 2 s.
    static constexpr int issuedWaitTicks = 10;
    // How often silent units are polled under an unattended start: 5 s.
    static constexpr int silentRetryTicks = 25;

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

    // A clerk asked for a call (a take, a call by number, a repeat): the next scheduler
    // run comes at the latest on the tenth tick from now. A run due sooner is not put
    // off; later runs follow every ten ticks while first calls wait.
    void bringCallForward();

    // A ticket issued by a press: what setinfifo gave, and what its print waits for in
    // the history (0 for nothing).
    struct Issue {
        quint32 queued = 0;
        quint64 sequence = 0;
    };
    // Issues a ticket into the queue of `button` as a press of the printer unit does (the
    // same numbering, history and followers); `sent` tells whether a printer gets it. A
    // press that comes from elsewhere (the kiosk) prints it on its own printer.
    Issue issueTicket(quint8 button, bool sent);

public Q_SLOTS:
    void Timer3Timer();
    // A scheduler run: the announcement the scheduler chooses goes to the displays, and
    // is counted off even when the port can't be opened (that announcement is lost).
    // Nothing pending: no change at all.
    void sendnextcalling();
    // A poll was acknowledged with this data byte.
    void getkey(quint8 databyte);
    // Start: forgives earlier time-outs and runs the cycle.
    void Communikciinddtsa1Click();
    // Stop: halts the cycle.
    void Kommunikcilelltsa1Click();
    // The fourth reply time-out since the start: the cycle stops, the menu stays as it is.
    void haltOnTimeouts();

Q_SIGNALS:
    void menuItemsChanged();
    // A ticket was issued into the queue of `button` (the result of setinfifo); `sent`
    // tells whether its ticket message goes to the printer.
    void ticketIssued(quint8 button, quint32 queued, bool sent);

private:
    void setMenuItems(bool start, bool stop);
    // The cycle's time: its ticks, which stand while it is stopped.
    qint64 nowMs() const { return qint64(ticks) * tickMs; }
    void submitPoll();
    // The ticket's print may go: no print pause, and its issued event on the disk or
    // waited for long enough.
    bool printMayGo(quint64 sequence, quint64 issuedAtTick) const;
    void printGoingOut(quint64 sequence, quint16 ticket);

    const ServerSettings &settings;
    const TextTables &texts;
    Queues &queues;
    BusTransactions &bus;
    Scheduler &scheduler;
    bool startEnabled = true;
    bool stopEnabled = false;
    // Ticks since the program started.
    quint64 ticks = 0;
};
