// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/history/todayscalling.h"

void TodaysCalling::issue(quint16 ticket, quint8 queue, const QString &identity) {
    issuedInto.insert(ticket, queue);
    identities.insert(ticket, identity);
    called.remove(ticket);
    armed.remove(ticket);
}

void TodaysCalling::transfer(quint16 ticket, quint8 queue) {
    issuedInto.insert(ticket, queue);
    called.remove(ticket);
    armed.remove(ticket);
}

TodaysCalling::Announcement TodaysCalling::announce(quint16 ticket, quint8 counter, qint64 ms) {
    const auto known = called.constFind(ticket);
    const bool repeat = known != called.cend() && known->counter == counter;
    Called call{counter, serviceOf(ticket), repeat ? known->rounds : quint16(0)};
    if (armed.remove(ticket) || !repeat)
        ++call.rounds;
    called.insert(ticket, call);
    const Announcement announcement{ticket, counter, ms, repeat};
    announcements.append(announcement);
    if (announcements.size() > keptAnnouncements)
        announcements.removeFirst();
    return announcement;
}
