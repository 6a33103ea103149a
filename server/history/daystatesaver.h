// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/history/daystate.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QThread>

// Saves the day state on a thread of its own, each time through a temporary file and a
// rename, then syncs the folder, so a kill or a power cut leaves the last complete
// state. It goes beside the history in the working folder; while the folder can't be
// written (a read-only mount), into the user's state folder under the folder's identity
// and path, and while that can't be written either (the whole disk read-only), into the
// user's runtime folder, which lasts until a reboot. Only the latest state waits: states
// that come faster than the disk takes them are saved together.
class DayStateSaver : public QThread {
    Q_OBJECT
public:
    static constexpr const char *fileName = "history-day.txt";

    explicit DayStateSaver(const QString &workdir, QObject *parent = nullptr);
    // Saves what waits and ends the thread.
    ~DayStateSaver() override;

    // Where the day state is kept: the working folder's file first, then the one in the
    // user's state folder, then the one in the user's runtime folder.
    static QStringList places(const QString &workdir);
    // The saved states of this folder that can be read. `problems` names files that are
    // there but damaged, or that belong to another folder.
    static QList<DayState> readAll(const QString &workdir, QStringList &problems);

    // The calling's thread hands over the whole state (at a start) with the highest place
    // in the sequence it covers (events of earlier days included, which it holds none
    // of), then each event with the office's time reckoned at it.
    void begin(const DayState &state, qint64 coveredThrough);
    void append(const HistoryItem &event, const ClockReading &clock);
    // The highest place in the sequence of the events saved and synced so far.
    qint64 savedThrough() const { return synced.load(); }
    void stop();

Q_SIGNALS:
    // The state is now saved at `path` (empty: nowhere); `why` tells why not in the
    // working folder.
    void placeChanged(const QString &path, const QString &why);
    // A state was saved and synced: prints that wait for it may go.
    void saved();

protected:
    void run() override;

private:
    // The index in `files` of the place it went to, -1 when none took it.
    int save(const QByteArray &text, QString &why);

    const QStringList files;
    // The copies outside the working folder may be there (from this run or an earlier one).
    bool fallbacksMayExist = true;
    // The places whose folder this run made sure of.
    QSet<int> foldersMade;
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<DayState> started;
    qint64 startedThrough = 0;
    QList<HistoryItem> appended;
    std::optional<ClockReading> appendedClock;
    bool stopRequested = false;
    std::atomic<qint64> synced{0};
};
