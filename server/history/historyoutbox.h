// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/history/historyitem.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <QList>

// The way out of the calling thread for the history's records: the calling pushes, the
// writer thread takes them in order and removes them only once they are in the file.
// It holds at most `capacity` records (about 100 bytes each, so 10 MB at most: days of
// a busy office's events while the disk refuses them); a record beyond that is dropped
// and counted.
class HistoryOutbox {
public:
    static constexpr int capacity = 100000;

    // Returns the record's sequence number, or 0 when the outbox was full.
    quint64 push(const HistoryItem &item);
    // Waits until records are waiting or stop() was called (at most `waitMs`) and
    // returns copies of up to `max` of the oldest.
    QList<HistoryItem> peek(int max, int waitMs);
    // The oldest `count` records are in the file.
    void remove(int count);
    // True when the record with this sequence number is in the file (or was forgotten).
    bool isWritten(quint64 sequence) const;
    // Waits at most `waitMs` until every record is in the file; true when so.
    bool waitEmpty(int waitMs);
    // Forgets what waits and starts again (after the writer has ended).
    void clear();
    // Waits `ms`, or less when stop() is called.
    void pause(int ms);
    // Wakes the writer and tells it to finish.
    void stop();
    bool stopping() const;

    int waiting() const;
    int dropped() const;

private:
    mutable std::mutex mutex;
    std::condition_variable arrived;
    std::condition_variable written;
    std::deque<HistoryItem> items;
    quint64 pushed = 0;
    quint64 removed = 0;
    int droppedCount = 0;
    bool stopRequested = false;
};
