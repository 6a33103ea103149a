// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <optional>
#include <QtGlobal>

class Queues;
struct DayQueues;

// The call scheduler decides which pending call of the call table each run announces;
// the communication cycle sends it and tells the scheduler. First calls go in the order
// the clerks asked for them (a take, a call by number, a repeat asked for), before any
// repeat, so a repeat never keeps a customer from being called; the repeats take turns
// from callpos on, so those of different counters fall into different runs.
class Scheduler {
public:
    explicit Scheduler(Queues &queues);

    struct Announcement {
        quint16 ticket;
        quint8 counter;
    };

    // The call table index where the search for the next repeat starts: just past the
    // ticket announced last.
    quint16 callpos = 0;

    // The announcement the next run makes: the first call asked for earliest that was not
    // announced since it was armed, else the first pending repeat from callpos on,
    // wrapping from 999 to 0. None when nothing is pending.
    std::optional<Announcement> nextAnnouncement() const;
    // The run made it (`sent`: it went to the displays; else the port could not be opened
    // and the announcement is lost): counts it off and moves callpos past its ticket.
    void announce(const Announcement &announcement, bool sent);
    // A call armed and not yet announced waits.
    bool firstCallPending() const;

    // Goes on from where a run that stopped uncleanly left off.
    void restore(const DayQueues &restored);

    // Told of every announcement counted off: the ticket, its counter, whether the
    // message went to the displays, and the announcements left.
    std::function<void(quint16 ticket, quint8 counter, bool sent, quint8 remaining)> announced;

private:
    std::optional<quint16> earliestFirstCall() const;
    std::optional<quint16> nextRepeat() const;

    Queues &queues;
};
