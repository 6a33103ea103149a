// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <QtGlobal>

class Queues;
struct DayQueues;

// The call scheduler decides which pending call of the call table each run announces;
// the communication cycle sends it and tells the scheduler. First calls go in the order
// the clerks asked for them (a take, a call by number, a repeat asked for). A repeat is
// the same call a little later, or nothing: it falls due repeatAfterMs after the call's
// previous announcement and goes out in a run no first call needs; only in its last run
// before repeatWithinMs have passed since it fell due does it go before the first calls
// waiting, and only if none of them was passed over already, so no first call waits more
// than one run for a repeat. A repeat is dropped once its counter asks for another call,
// and when it could not go out in time. Due repeats take turns from callpos on. Times
// are the cycle's, in milliseconds.
class Scheduler {
public:
    static constexpr qint64 defaultRepeatAfterMs = 20000;
    static constexpr qint64 repeatWithinMs = 30000;
    // About one run: how long before its time is up a repeat may pass over first calls.
    static constexpr qint64 lastRunMs = 2000;

    explicit Scheduler(Queues &queues, qint64 repeatAfterMs = defaultRepeatAfterMs);

    struct Announcement {
        quint16 ticket;
        quint8 counter;
    };

    // How long after a call's previous announcement its repeat falls due.
    const qint64 repeatAfterMs;

    // The call table index where the search for the next repeat starts: just past the
    // ticket announced last.
    quint16 callpos = 0;

    // The announcement the next run makes at `nowMs`: the first call asked for earliest
    // that was not announced since it was armed, else a due repeat from callpos on
    // (wrapping from 999 to 0); a repeat in its last run goes first unless a waiting
    // first call was passed over already. None when nothing is due. Repeats of a counter
    // that asked for another call since, and those too late to go out, are dropped first.
    std::optional<Announcement> nextAnnouncement(qint64 nowMs);
    // The run made it at `nowMs` (`sent`: it went to the displays; else the port could
    // not be opened and the announcement is lost): counts it off and moves callpos past
    // its ticket.
    void announce(const Announcement &announcement, bool sent, qint64 nowMs);
    // A call armed and not yet announced waits.
    bool firstCallPending() const;
    // A repeat is due at `nowMs`.
    bool repeatDue(qint64 nowMs) const;
    // A first call waits or a repeat is due: the next run should come soon.
    bool callDue(qint64 nowMs) const;

    // Goes on from where a run that stopped uncleanly left off.
    void restore(const DayQueues &restored);

    // Told of every announcement counted off: the ticket, its counter, whether the
    // message went to the displays, and the announcements left.
    std::function<void(quint16 ticket, quint8 counter, bool sent, quint8 remaining)> announced;

private:
    std::optional<quint16> earliestFirstCall() const;
    // From callpos on; `lastRunOnly`: only a repeat in its last run.
    std::optional<quint16> nextDueRepeat(qint64 nowMs, bool lastRunOnly) const;
    bool repeatPending(quint16 ticket) const;
    bool firstCallPassedOver() const;
    void dropStaleRepeats(qint64 nowMs);

    Queues &queues;
    // When each ticket's call was last announced.
    std::array<qint64, 1000> announcedAt{};
    // The asking of each ticket's call in which a repeat went out before it.
    std::array<quint32, 1000> passedOverIn{};
};
