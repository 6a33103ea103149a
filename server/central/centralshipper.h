// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/central/centralconfig.h"
#include "server/central/shippedmark.h"
#include "server/central/stallwatch.h"
#include "server/core/retrybackoff.h"

#include <atomic>
#include <QElapsedTimer>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

// Ships the events the history writer has committed to history.sqlite on to the city's
// database, on a thread of its own with its own two connections: one reading the file,
// one to the centre, the only one this office ships through. The calling and the writer
// never wait for it: they only wake it.
//
// The centre's key is the office and the event's own identity, so an event arrives once
// from whichever copy of the history it is sent. Where to resume is kept on the office's
// side (ShippedMark): the events after the last one the centre confirmed go in batches,
// one transaction each. At every (re)connect, and for the latest week every minute, each
// day of the file is checked against the centre's rows of it (their count and a digest
// of their identities), and what the centre lacks of a day that differs is sent again:
// after a TRUNCATE or DELETE at the centre, a backup copied back, a file moved or
// salvaged. A day the office deleted is not checked, so the centre keeps it.
//
// A centre that can't be reached, refuses, or does not answer within its time (idle, the
// connection is tried every few seconds) is an outage: shipping waits and tries again,
// sooner at first, then at most 30 s apart, whatever new events come meanwhile; said()
// reports it once when it starts and once when everything that waited is shipped.
class CentralShipper : public QThread {
    Q_OBJECT
public:
    static constexpr int longestRetryMs = 30000;

    CentralShipper(const QString &historyPath, const CentralConfig &config,
                   QObject *parent = nullptr, int firstRetryMs = 1000, int recentCheckMs = 60000);
    ~CentralShipper() override;

    // From any thread: events were committed, or the stop was asked.
    void wake();
    // Asks the thread to stop and waits at most `ms` for it; true when it stopped.
    bool stop(int ms);

    // Events of the current history file that the centre does not hold yet; -1 until
    // known. From any thread.
    qint64 waiting() const { return waitingEvents; }
    // Whether the centre is reachable right now.
    bool online() const { return connected; }

Q_SIGNALS:
    // A line for the log and the standard error.
    void said(const QString &line);

protected:
    void run() override;

private:
    enum class Round { Idle, CentralFailed };
    bool connectCentral(QString &error);
    // Opens the connection and checks that its login ships this office.
    bool checkLogin(QString &error);
    void disconnectCentral();
    // Ships what the file holds after the mark and checks its days now and then.
    Round shipRound(QString &error);
    bool shipFile(const QSqlDatabase &local, const QString &identity, QString &error);
    // Ships the events after the mark, a batch at a time, until nothing waits.
    bool shipAfterMark(const QSqlDatabase &local, QString &error);
    // Checks the file's days from `from` on (all when null), up to row `upToId`, against
    // the centre's, and sends what the centre lacks of a day that differs.
    bool checkDays(const QSqlDatabase &local, QDate from, qint64 upToId, QString &error);
    // Whether the centre answers a small question about today within its time.
    bool centralAnswers(QString &error);
    // Counts what waits in the file after the mark, offline.
    void countWaiting();
    // Sleeps until `ms` pass or, when `wakeable`, until new events or the stop.
    void sleep(int ms, bool wakeable);
    // Keeps the count of waiting events and shows it on the statistics page.
    void setWaiting(qint64 events);
    // The reason of a failed round trip: the watch's when it cut the connection.
    QString failure(const QString &driverReason) const;
    // Sends the batch with the stall watch armed; false with the failure in `error`.
    bool sendWatched(ShipmentBatch &batch, QString &error);

    const QString historyPath;
    const CentralConfig config;
    const QString centralName;
    const QString localName;
    std::atomic<qint64> waitingEvents{-1};
    std::atomic<bool> connected{false};
    std::atomic<bool> stopping{false};
    RetryBackoff backoff;
    StallWatch watch;
    // Since the centre last answered.
    QElapsedTimer sinceContact;
    QMutex wakeLock;
    QWaitCondition wakeUp;
    bool woken = false;
    const QString folder;
    const int recentCheckMs;
    // The last event the centre confirmed, when it still names an event of the file.
    std::optional<ShippedMark> mark;
    // Whether every day was checked on this connection, and when the latest ones were.
    bool checkedAll = false;
    QElapsedTimer sinceDaysChecked;
};
