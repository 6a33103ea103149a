// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/central/centralconfig.h"
#include "server/central/stallwatch.h"
#include "server/core/retrybackoff.h"

#include <atomic>
#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

// Ships the events the history writer has committed to history.sqlite on to the city's
// database, on a thread of its own with its own two connections: one reading the file,
// one to the centre, the only one this office ships through. The calling and the writer
// never wait for it: they only wake it.
//
// Nothing is kept locally about what was shipped: at every (re)connect the centre is
// asked for the highest id it holds of this office and this history file, and the
// events after it go in batches, one transaction each, which the centre's key makes
// safe to send twice. A new history file (another identity) starts from what the centre
// holds of it, and its events arrive beside the old file's.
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
                   QObject *parent = nullptr, int firstRetryMs = 1000);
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
    // Ships what the file holds after the centre's resume point, a batch at a time,
    // until nothing waits; asks the resume point again now and then.
    Round shipRound(QString &error);
    // The resume point of `identity`, asked from the centre once per connection and
    // again when the connection was idle for a while.
    std::optional<qint64> resumePoint(const QString &identity, QString &error);
    // Counts what waits in the file, offline (the centre's last known resume point).
    void countWaiting();
    // Sleeps until `ms` pass or, when `wakeable`, until new events or the stop.
    void sleep(int ms, bool wakeable);
    // Keeps the count of waiting events and shows it on the statistics page.
    void setWaiting(qint64 events);
    // The reason of a failed round trip: the watch's when it cut the connection.
    QString failure(const QString &driverReason) const;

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
    // Per history file identity: the highest id the centre holds.
    QHash<QString, qint64> resume;
};
