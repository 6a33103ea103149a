// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/central/centralbacklog.h"

#include <atomic>

namespace centralbacklog {
namespace {
// Two process-wide atomics hold the count and the centre's state, and line() turns them into one
// sentence for the page; -2, which publish() can't store, means there is no shipping.
constexpr qint64 noShipping = -2;
std::atomic<qint64> waitingEvents{noShipping};
std::atomic<bool> centralAnswers{true};
} // namespace

void publish(qint64 waiting, bool answering) {
    // The answer is stored before the count, so line(), which loads the count first, can't pair a
    // new count with an older answer.
    centralAnswers = answering;
    waitingEvents = waiting < 0 ? -1 : waiting;
}

void clear() {
    waitingEvents = noShipping;
    centralAnswers = true;
}

QString line() {
    const qint64 waiting = waitingEvents;
    if (waiting == noShipping)
        return {};
    if (!centralAnswers)
        return waiting > 0 ? QStringLiteral("Központ: nem válaszol (%1 esemény vár)").arg(waiting)
                           : QStringLiteral("Központ: nem válaszol");
    if (waiting < 0)
        return QStringLiteral("Központ: még nem tudni, mennyi esemény vár");
    if (waiting == 0)
        return QStringLiteral("Központ: naprakész");
    return QStringLiteral("Központ: %1 esemény vár").arg(waiting);
}

} // namespace centralbacklog
