#pragma once

#include <atomic>
#include <deque>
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
class HistoryWriter : public QThread {
    Q_OBJECT
public:
    HistoryWriter(const QString &path, HistoryOutbox &outbox, QObject *parent = nullptr);

    // False from a failed write until the next one succeeds.
    bool healthy() const { return !failing; }
    // After stop(): how long to go on trying while the disk refuses.
    void setGiveUpAfter(int ms) { giveUpAfterMs = ms; }

Q_SIGNALS:
    // The first failure after a good write; the records waiting in the outbox.
    void failureStarted(const QString &why, int waiting);
    // The disk takes records again; how many were written that had been waiting.
    void failureEnded(int written);
    // A batch of records is committed and has left the outbox.
    void batchWritten();

protected:
    void run() override;

private:
    bool openConnection(QString &error);
    void closeConnection();
    // Writes the records in one transaction; false with `error` when the disk refused.
    bool write(const QList<HistoryItem> &batch, QString &error);
    bool insert(const HistoryItem &item, qint64 &nextEvent, qint64 &nextRun,
                QHash<qint64, qint64> &newIds, QString &error);
    qint64 resolve(qint64 id, const QHash<qint64, qint64> &newIds) const;
    void remember(const QHash<qint64, qint64> &newIds);

    const QString path;
    const QString connectionName;
    HistoryOutbox &outbox;
    std::atomic<bool> failing{false};
    std::atomic<int> giveUpAfterMs{5000};
    bool connected = false;
    QSqlQuery insertEvent;
    QSqlQuery insertRun;
    QSqlQuery endRun;
    // Provisional id -> row id of the records written so far (issued events and runs),
    // the most recent `remembered` of them.
    QHash<qint64, qint64> rowIds;
    std::deque<qint64> rowIdOrder;
};
