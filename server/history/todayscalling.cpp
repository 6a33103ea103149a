// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/history/todayscalling.h"

// Keeps tables by ticket number in step as tickets are issued, taken, announced, closed or sent
// on. Issuing and sending on clear the number's called, armed and closed marks, so its next
// announcement starts again at round one. Announcing uses up the armed mark and lifts a closed
// one.
void TodaysCalling::issue(quint16 ticket, quint8 queue, const QString &identity, qint64 ms) {
    issues.append({ms, queue});
    issuedAtMs.insert(ticket, ms);
    issuedInto.insert(ticket, queue);
    identities.insert(ticket, identity);
    called.remove(ticket);
    armed.remove(ticket);
    closed.remove(ticket);
}

void TodaysCalling::take(quint16 ticket, quint8 counter, quint8 queue, qint64 ms,
                         quint16 waitingAfter) {
    // A number with no issue time on record gets the take's own time, a wait of zero.
    takes.append({ms, queue, waitingAfter, counter, ticket, issuedAtMs.value(ticket, ms)});
}

void TodaysCalling::close(quint16 ticket) {
    if (called.contains(ticket))
        closed.insert(ticket);
}

void TodaysCalling::transfer(quint16 ticket, quint8 queue, qint64 ms) {
    issuedAtMs.insert(ticket, ms);
    issuedInto.insert(ticket, queue);
    called.remove(ticket);
    armed.remove(ticket);
    closed.remove(ticket);
}

TodaysCalling::Announcement TodaysCalling::announce(quint16 ticket, quint8 counter, qint64 ms) {
    const auto known = called.constFind(ticket);
    const bool repeat = known != called.cend() && known->counter == counter;
    Called call{counter, serviceOf(ticket), repeat ? known->rounds : quint16(0)};
    // The removal stands first so that a new call also uses up its armed mark. At rounds 1, an
    // armed repeat gives 2, an unarmed one stays at 1.
    if (armed.remove(ticket) || !repeat)
        ++call.rounds;
    called.insert(ticket, call);
    closed.remove(ticket);
    const Announcement announcement{ticket, counter, ms, repeat};
    announcements.append(announcement);
    if (announcements.size() > keptAnnouncements)
        announcements.removeFirst();
    return announcement;
}
