// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/history/daystate.h"
#include "server/history/historyitem.h"
#include "server/history/historyoutbox.h"
#include "server/history/restoredqueues.h"
#include "server/history/ticketidentities.h"

#include <functional>
#include <memory>
#include <optional>
#include <QDateTime>
#include <QObject>

class CommLog;
class DayStateSaver;
class HistoryWriter;

// The ticket history: every event of a ticket's life (issued, taken by a counter,
// called, repeated, announced, deleted) recorded in history.sqlite in the working
// folder, with each run's start and orderly stop. At start-up it gives back today's
// queues, after an orderly stop as after a crash.
//
// The calling never waits on the disk: events leave through an outbox that a writer
// thread drains in order, trying again until the disk takes them. An issued event's
// sequence is handed back, so that the communication cycle can hold the ticket's print
// until the writer says the event is committed; while the writer fails, nothing is to
// be waited for and tickets are printed all the same. A failure is reported once when
// it starts and once when it ends, in the communication log and on the standard error.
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

    QString path() const { return file; }

    // Checks the file (a damaged one is moved aside and reported in the log and through
    // notice()), starts the writer and
    // returns today's queues, if any. `newDay` starts a new office day instead: nothing
    // comes back, and later starts today restore only what follows.
    std::optional<RestoredQueues> beginRun(bool newDay = false);
    // Today's takes and calls as the start-up read them (empty on a new day), for those
    // that follow the day from then on.
    const TodaysCalling &restoredCalling() const { return restoredToday; }
    // The operator starts a new office day while the server runs.
    void startNewDay();
    // Notes the orderly stop and writes what waits; what the disk still refuses after
    // stopWriteMs is reported as lost.
    void endRun();
    // Waits at most `ms` until every event is written; true when none waits.
    bool flush(int ms);
    int waiting() const { return outbox.waiting(); }

    // A ticket was issued into `queue` with `ahead` tickets before it; `sent` tells
    // whether its ticket message goes to the printer. Returns the event's sequence for
    // issuedWritten(), 0 when there is nothing to wait for (the writer fails, or the
    // event could not be kept).
    quint64 recordIssued(quint16 ticket, quint8 queue, quint16 ahead, bool sent);
    // True once the event of this sequence is committed, and while the writer fails.
    bool issuedWritten(quint64 sequence);
    // A ticket went to the printer before its issued event was committed: said once
    // until an issued event is again committed in time.
    void printedUnwritten(quint16 ticket);
    // The counter took the ticket from its queue; its call is armed with `remaining`
    // announcements.
    void recordTaken(quint16 ticket, quint8 counter, quint8 remaining);
    // The counter called a ticket by its number ("NC") or repeated its call ("NR").
    void recordCalled(quint16 ticket, quint8 counter, quint8 remaining);
    void recordRepeated(quint16 ticket, quint8 counter, quint8 remaining);
    // One announcement of the call; `sent` tells whether it reached the displays'
    // line, `remaining` how many are left after it.
    void recordAnnounced(quint16 ticket, quint8 counter, bool sent, quint8 remaining);
    // The counter deleted the ticket's call ("ND").
    void recordDeleted(quint16 ticket, quint8 counter);

Q_SIGNALS:
    // The writer committed more events: prints that wait may go.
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
    HistoryItem stampedItem(HistoryItem::Kind kind, quint16 ticket, qint64 link);
    quint64 push(const HistoryItem &item);
    void startRun(qint64 base);
    void stopWriter(int giveUpMs);
    // Reads the office day's queues from the file, read-only when it can't be written.
    // The office day is the latest of the clock's date, the history's latest day and
    // `savedDay`: a clock set back never takes the office back to a day already over.
    std::optional<RestoredQueues> readToday(qint64 &dayRun, QDate savedDay);
    void stopDayState();
    void report(const QString &line);

    CommLog &commlog;
    const QString folder;
    const QString file;
    HistoryOutbox outbox;
    std::unique_ptr<HistoryWriter> writer;
    std::unique_ptr<DayStateSaver> dayStateSaver;
    DayState dayState;
    // The day the events belong to; never goes back while the clock does.
    QDate officeDay;
    TicketIdentities identities;
    TodaysCalling restoredToday;
    qint64 run = 0;
    qint64 lastMs = 0;
    bool clockBehind = false;
    int clockStepsBack = 0;
    bool overflowReported = false;
    bool readFailureReported = false;
    bool slowDiskReported = false;
};
