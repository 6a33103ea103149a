// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <optional>
#include <QtGlobal>

class BusTransactions;
class Queues;
class ServerSettings;
struct DayQueues;

// The call scheduler: each run hands one pending call of the call table to the display
// units and counts it off, so calls of different counters take turns and the
// repetitions of one call fall into different runs. A first call goes before any
// repeat, so a repeat never keeps a customer from being called.
class Scheduler {
public:
    Scheduler(const ServerSettings &settings, Queues &queues, BusTransactions &bus);

    // The call table index where the next search starts: just past the ticket
    // announced last.
    quint16 callpos = 0;

    // Announces the first pending call from callpos on that was not yet announced
    // since it was armed, else the first pending repeat, wrapping from 999 to 0, and
    // counts it off even when the port can't be opened (that announcement is lost).
    // Nothing pending: no change at all.
    void sendnextcalling();
    // A call armed and not yet announced waits.
    bool firstCallPending() const;

    // Goes on from where a run that stopped uncleanly left off.
    void restore(const DayQueues &restored);

    // Told of every announcement counted off: the ticket, its counter, whether the
    // message went to the displays, and the announcements left.
    std::function<void(quint16 ticket, quint8 counter, bool sent, quint8 remaining)> announced;

private:
    // The first entry from callpos on that is pending (and a first call, if asked).
    std::optional<quint16> nextPending(bool firstOnly) const;

    const ServerSettings &settings;
    Queues &queues;
    BusTransactions &bus;
};
