// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHashFunctions>
#include <QtGlobal>
#include <QUuid>

// An event's identity, given once when the event happens and kept in every copy of it
// (the history file, a backup of it, a salvaged or moved file, the day state, the
// city's table). `origin` is a random key of the server run that made the event;
// `seq` is the event's place in the office's own sequence, which every run continues
// from the highest number either store knows. The pair is unique even when a store
// lost its latest events (a backup copied back): a later run has another origin. The
// sequence orders the day's events wherever they were kept.
struct EventId {
    QUuid origin;
    qint64 seq = 0;

    bool isNull() const { return seq == 0 && origin.isNull(); }
    bool operator==(const EventId &) const = default;
    bool operator<(const EventId &other) const {
        return seq != other.seq ? seq < other.seq : origin < other.origin;
    }
};

inline size_t qHash(const EventId &id, size_t seed = 0) {
    return qHashMulti(seed, id.origin, id.seq);
}
