// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/core/dayqueues.h"
#include "server/core/officeclock.h"
#include "server/history/clockreckoning.h"
#include "server/history/dayreplay.h"
#include "server/history/daystate.h"
#include "server/history/historyitem.h"
#include "server/history/historyoutbox.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <QDateTime>
#include <QObject>

class CommLog;
class DayStateSaver;
class HistoryWriter;

// The ticket history: every event of the office day (a ticket issued, taken by a
// counter, called, repeated, announced, deleted; the operator starting a new day)
// recorded in history.sqlite in the working folder, with each run's start and orderly
// stop, and in the day state beside it. Each event gets its identity when it happens.
// At start-up both stores' events of the day are merged by identity and replayed, so
// today's queues come back after an orderly stop as after a crash, whichever store
// missed what; what only the day state knew is written into the history file.
//
// The calling never waits on the disk: events leave through an outbox that a writer
// thread drains in order, trying again until the disk takes them. An issued event's
// token is handed back, so that the communication cycle can hold the ticket's print
// until the event is durable: committed to the history file, or, while that can't be
// written, in the day state synced to the disk. A failure is reported once when it
// starts and once when it ends, in the communication log and on the standard error.
class TicketHistory : public QObject {
    Q_OBJECT
public:
    // How long an orderly stop goes on trying to write what waits.
    static constexpr int stopWriteMs = 5000;

    TicketHistory(const QString &workdir, CommLog &commlog, QObject *parent = nullptr);
    // Without endRun() (as after a crash): writes what waits, but notes no orderly stop.
    ~TicketHistory() override;

    // The local time the events are stamped with.
    std::function<QDateTime()> clock = &QDateTime::currentDateTime;
    // The boot-time clock beside it, which tells a clock set ahead from a day gone by;
    // without one the clock is believed as it is.
    std::function<BootTime()> bootTime;

    QString path() const { return file; }

    // Checks the file (a damaged one is moved aside and reported in the log and through
    // notice()), merges it with the day state, starts the writer and returns today's
    // queues, if any. `newDay` starts a new office day instead: nothing comes back, and
    // later starts today restore only what follows.
    std::optional<DayQueues> beginRun(bool newDay = false);
    // Whether the run before the latest beginRun() stopped in an orderly way.
    bool lastStopOrderly() const { return orderlyBefore; }
    // The office day as its events have left it so far: the start's merge, then every
    // event since.
    const DayReplay &today() const { return replay; }
    // The operator starts a new office day while the server runs.
    void startNewDay();
    // Notes the orderly stop and writes what waits; what the disk still refuses after
    // stopWriteMs is reported as lost.
    void endRun();
    // Waits at most `ms` until every event is written; true when none waits.
    bool flush(int ms);
    int waiting() const { return outbox.waiting(); }
    // Whether every event so far is durable in every store that takes events now (the
    // file, the day state synced to the disk).
    bool durable() const;

    // A ticket was issued into `queue` with `ahead` tickets before it; `sent` tells
    // whether its ticket message goes to the printer. Returns a token for
    // issuedWritten(), 0 when there is nothing to wait for (neither store can keep it).
    quint64 recordIssued(quint16 ticket, quint8 queue, quint16 ahead, bool sent);
    // True once the event of this token is durable in every store that takes events,
    // and while none can keep it.
    bool issuedWritten(quint64 token);
    // A ticket went to the printer before its issued event was committed: said once
    // until an issued event is again committed in time.
    void printedUnwritten(quint16 ticket);
    // The counter took the ticket from `queue` (noQueue: its own); its call is armed
    // with `remaining` announcements.
    void recordTaken(quint16 ticket, quint8 counter, quint8 remaining,
                     quint8 queue = DayQueues::noQueue);
    // The counter called a ticket by its number ("NC"), taking it out of `queue` when it
    // waited there (noQueue: it waited nowhere), or repeated its call ("NR").
    void recordCalled(quint16 ticket, quint8 counter, quint8 remaining,
                      quint8 queue = DayQueues::noQueue);
    void recordRepeated(quint16 ticket, quint8 counter, quint8 remaining);
    // One announcement of the call; `sent` tells whether it reached the displays'
    // line, `remaining` how many are left after it.
    void recordAnnounced(quint16 ticket, quint8 counter, bool sent, quint8 remaining);
    // The counter deleted the ticket's call ("ND").
    void recordDeleted(quint16 ticket, quint8 counter);
    // The counter sent the customer on to `queue` ("NT").
    void recordTransferred(quint16 ticket, quint8 counter, quint8 queue);

Q_SIGNALS:
    // More events are durable: prints that wait may go.
    void eventsWritten();
    // Something the operator should read that must not stop the calling (a damaged file
    // found at start), in the operator's words.
    void notice(const QString &text);

private Q_SLOTS:
    void onWriteFailing(const QString &why, int waiting);
    void onWritingAgain(int written);
    void onFileReplaced(int keptEvents, const QString &movedAside, const QString &error);
    void onDayStatePlace(const QString &path, const QString &why);

private:
    struct StoresOfTheDay;
    HistoryItem stampedItem(HistoryItem::Kind kind, quint16 ticket, EventId issue);
    // The office's time when the clock says `wall`, reckoned on from the latest reading;
    // says when the clock stops or starts being believed.
    QDateTime reckoned(const QDateTime &wall);
    quint64 push(HistoryItem item);
    void startRun(qint64 base);
    // Whether the event of this place in the sequence is durable in every store that takes
    // events now; `inFile`: the history file has it.
    bool keptByEveryStore(qint64 seq, bool inFile) const;
    bool historyKeeps() const;
    bool dayStateKeeps() const;
    void stopWriter(int giveUpMs);
    // Reads the office day's events from the file, read-only when it can't be written,
    // and the day states of this folder. The office day is the latest of the reckoned
    // time's date, the history's latest day and the saved states' days: a clock set back
    // never takes the office back to a day already over, and one set ahead within the
    // same boot never takes it on to a day not yet begun.
    StoresOfTheDay readStores();
    void startDayState(const QList<HistoryItem> &events);
    void startWriter();
    void stopDayState();
    void report(const QString &line);

    CommLog &commlog;
    const QString folder;
    const QString file;
    HistoryOutbox outbox;
    std::unique_ptr<HistoryWriter> writer;
    std::unique_ptr<DayStateSaver> dayStateSaver;
    bool dayStateSaving = true;
    // The day the events belong to; never goes back while the clock does.
    QDate officeDay;
    // The office's time at the latest event (none: nothing to reckon from yet).
    std::optional<ClockReading> reading;
    bool clockAhead = false;
    DayReplay replay;
    // The run's origin and the next place in the office's sequence.
    QUuid origin;
    qint64 nextSeq = 1;
    // Issued events whose print may wait: their place in the sequence and the outbox.
    struct Unwritten {
        qint64 seq;
        quint64 outboxSequence;
    };
    std::deque<Unwritten> unwritten;
    qint64 run = 0;
    qint64 nextProvisionalRun = -1;
    qint64 lastMs = 0;
    bool orderlyBefore = false;
    bool clockBehind = false;
    int clockStepsBack = 0;
    bool overflowReported = false;
    bool slowDiskReported = false;
};
