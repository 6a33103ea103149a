// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/history/daystate.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <QStringList>
#include <QThread>

// Saves the day state on a thread of its own, each time through a temporary file and a
// rename, so a kill leaves the last complete state. It goes beside the history in the
// working folder; while the folder can't be written (a read-only mount), into the
// user's state folder under the folder's identity and path, so that a later start in the
// same folder still knows the numbers printed meanwhile. Only the latest state waits: states
// that come faster than the disk takes them are skipped.
class DayStateSaver : public QThread {
    Q_OBJECT
public:
    static constexpr const char *fileName = "history-day.txt";

    explicit DayStateSaver(const QString &workdir, QObject *parent = nullptr);
    // Saves what waits and ends the thread.
    ~DayStateSaver() override;

    // Where the day state is kept: the working folder's file first, then the one in the
    // user's state folder.
    static QStringList places(const QString &workdir);
    // The later (by day, then by its latest event) of the saved states that can be read;
    // `problems` names files that are there but damaged.
    static std::optional<DayState> readLatest(const QString &workdir, QStringList &problems);

    // The calling's thread hands over the state as it is now.
    void publish(const DayState &state);
    void stop();

Q_SIGNALS:
    // The state is now saved at `path` (empty: nowhere); `why` tells why not in the
    // working folder.
    void placeChanged(const QString &path, const QString &why);

protected:
    void run() override;

private:
    // The index in `files` of the place it went to, -1 when none took it.
    int save(const QByteArray &text, QString &why);

    const QStringList files;
    // The copy in the user's state folder may be there (from this run or an earlier one).
    bool fallbackMayExist = true;
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<DayState> waiting;
    bool stopRequested = false;
};
