#pragma once

#include "server/history/restoredqueues.h"

#include <functional>
#include <optional>
#include <QDateTime>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>

class CommLog;

// The ticket history: every event of a ticket's life (issued, taken by a counter,
// called, repeated, announced, deleted) appended to history.sqlite in the working
// folder as it happens, one short transaction each. It also notes each run's start and
// its orderly stop, and after an unclean stop on the same day gives back the queues
// and calls as they were.
//
// The history never stops the calling: a database that cannot be opened or written is
// reported once in the communication log, and the server goes on without it.
class TicketHistory : public QObject {
    Q_OBJECT
public:
    TicketHistory(const QString &workdir, CommLog &commlog, QObject *parent = nullptr);
    ~TicketHistory() override;

    // The local time the events are stamped with.
    std::function<QDateTime()> clock = &QDateTime::currentDateTime;

    QString path() const { return file; }
    bool isOpen() const { return db.isOpen(); }

    // Opens the database and notes a new run. When the previous run did not end cleanly
    // and started on the same calendar day, returns its queues and calls.
    std::optional<RestoredQueues> beginRun();
    // Notes that this run ended cleanly.
    void endRun();

    // A ticket was issued into `queue` with `ahead` tickets before it; `sent` tells
    // whether its ticket message went to the printer.
    void recordIssued(quint16 ticket, quint8 queue, quint16 ahead, bool sent);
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

private:
    struct Event {
        const char *kind;
        quint16 ticket;
        QVariant queue;
        QVariant counter;
        QVariant ahead;
        QVariant sent;
        QVariant remaining;
    };
    void record(const Event &event);
    void recordArming(const char *kind, quint16 ticket, quint8 counter, quint8 remaining);
    std::optional<RestoredQueues> restore(qint64 base);
    bool prepare(QSqlQuery &query, const QString &statement);
    // Logs the first failure of this run and keeps quiet about the rest.
    void fail(const QString &what, const QString &why);

    CommLog &commlog;
    const QString file;
    const QString connectionName;
    QSqlDatabase db;
    qint64 run = 0;
    qint64 base = 0;
    bool failureReported = false;
    QSqlQuery insertEvent;
    QSqlQuery insertEventForTaken;
};
