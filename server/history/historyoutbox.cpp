// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/history/historyoutbox.h"

#include <chrono>

// Hands records from one thread to another through a bounded queue guarded by one mutex. Records
// are numbered from 1 as they are accepted and leave only at the front, so the count of removals
// tells which numbers are done. The reader peeks at copies, stores them and then removes that
// many, so a failed write leaves them in place.
quint64 HistoryOutbox::push(const HistoryItem &item) {
    quint64 sequence = 0;
    {
        const std::lock_guard lock(mutex);
        if (items.size() >= capacity) {
            ++droppedCount;
            return 0;
        }
        items.push_back(item);
        sequence = ++pushed;
    }
    arrived.notify_one();
    return sequence;
}

QList<HistoryItem> HistoryOutbox::peek(int max, int waitMs) {
    std::unique_lock lock(mutex);
    arrived.wait_for(lock, std::chrono::milliseconds(waitMs),
                     [this] { return !items.empty() || stopRequested; });
    QList<HistoryItem> front;
    const int count = std::min(max, int(items.size()));
    front.reserve(count);
    for (int i = 0; i < count; ++i)
        front.append(items[i]);
    return front;
}

void HistoryOutbox::remove(int count) {
    {
        const std::lock_guard lock(mutex);
        // `count` must not exceed what is queued. Pushes meanwhile only add at the back, so a
        // peeked batch is still at the front.
        items.erase(items.begin(), items.begin() + count);
        removed += count;
    }
    written.notify_all();
}

bool HistoryOutbox::isWritten(quint64 sequence) const {
    const std::lock_guard lock(mutex);
    // After 500 removals, 500 passes and 501 does not.
    return removed >= sequence;
}

void HistoryOutbox::pause(int ms) {
    std::unique_lock lock(mutex);
    arrived.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopRequested; });
}

void HistoryOutbox::stop() {
    {
        const std::lock_guard lock(mutex);
        stopRequested = true;
    }
    arrived.notify_all();
}

bool HistoryOutbox::stopping() const {
    const std::lock_guard lock(mutex);
    return stopRequested;
}

int HistoryOutbox::waiting() const {
    const std::lock_guard lock(mutex);
    return int(items.size());
}

int HistoryOutbox::dropped() const {
    const std::lock_guard lock(mutex);
    return droppedCount;
}

bool HistoryOutbox::waitEmpty(int waitMs) {
    std::unique_lock lock(mutex);
    return written.wait_for(lock, std::chrono::milliseconds(waitMs),
                            [this] { return items.empty(); });
}

void HistoryOutbox::clear() {
    const std::lock_guard lock(mutex);
    items.clear();
    // The numbering goes on instead of starting over, so numbers given out earlier all pass
    // isWritten().
    removed = pushed;
    droppedCount = 0;
    stopRequested = false;
}
