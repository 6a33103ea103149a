// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/history/eventid.h"

#include <atomic>
#include <deque>
#include <optional>
#include <QHash>
#include <QSqlQuery>
#include <QThread>

class HistoryOutbox;
struct HistoryItem;

// The history's writer thread: takes the outbox's records in order and writes them to
// the file, a batch per transaction (BEGIN IMMEDIATE, synchronous=FULL, so a record is
// on the disk once it leaves the outbox). A transaction the disk refuses (full, locked,
// an I/O error) is rolled back whole and tried again, sooner at first, then every two
// seconds, until the disk takes it: nothing is lost while the server runs. It owns its
// own connection, opened and closed on this thread only.
//
// It also checks, at least once a second, that the file it writes is still the one at
// the path: a file deleted or replaced while the server runs (a clean-up script, a
// careless hand) would otherwise take the records with it. Then it starts a new file at
// the path holding every run and the latest day's events, moving aside whatever is
// found there.
class HistoryWriter : public QThread {
    Q_OBJECT
public:
    // How long the disk must take every write before a failure is reported over.
    static constexpr int quietAfterFailureMs = 10000;

    HistoryWriter(const QString &path, HistoryOutbox &outbox, QObject *parent = nullptr);

    // False from a failed write until the next one succeeds.
    bool healthy() const { return !failing; }
    // After stop(): how long to go on trying while the disk refuses.
    void setGiveUpAfter(int ms) { giveUpAfterMs = ms; }

Q_SIGNALS:
    // A failure starts; the records waiting in the outbox.
    void failureStarted(const QString &why, int waiting);
    // The failure is over; how many records were written since it started.
    void failureEnded(int written);
    // A batch of records is committed and has left the outbox.
    void batchWritten();
    // The file at the path was not the one written; a new one holds `keptEvents` of the
    // latest day's events. `movedAside` names where a file found at the path went.
    void fileReplaced(int keptEvents, const QString &movedAside, const QString &error);

protected:
    void run() override;

private:
    bool openConnection(QString &error);
    void closeConnection();
    // Whether the disk of the file has room again after a failure.
    bool roomOnDisk() const;
    // Whether the path still names the file the connection opened.
    bool fileStillThere() const;
    // Starts the new file with what the old one held of the day.
    void startAgainAtPath();
    // Writes the records in one transaction; false with `error` when the disk refused.
    bool write(const QList<HistoryItem> &batch, QString &error);
    // The rows one transaction gave: runs by their provisional ids, issued events by
    // their identities.
    struct Written {
        QHash<qint64, qint64> runs;
        QHash<EventId, qint64> issues;
    };
    bool insert(const HistoryItem &item, qint64 &nextEvent, qint64 &nextRun, Written &written,
                QString &error);
    qint64 runRow(qint64 id, const Written &written) const;
    // The row of the event with this identity (0: the file has none); empty when the
    // file can't be read.
    std::optional<qint64> eventRow(const EventId &uid, const Written &written);
    void remember(const Written &written);

    const QString path;
    const QString connectionName;
    HistoryOutbox &outbox;
    std::atomic<bool> failing{false};
    std::atomic<int> giveUpAfterMs{5000};
    bool connected = false;
    // The device and inode of the file the connection opened.
    std::optional<QString> openedFile;
    QSqlQuery insertEvent;
    QSqlQuery insertRun;
    QSqlQuery endRun;
    QSqlQuery findEvent;
    // Provisional id -> row of the runs written, and identity -> row of the most recent
    // `remembered` issued events, so that linking an event costs no look-up as a rule.
    QHash<qint64, qint64> runRows;
    QHash<EventId, qint64> issueRows;
    std::deque<EventId> issueOrder;
};
