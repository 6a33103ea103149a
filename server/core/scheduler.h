#pragma once

#include <QtGlobal>

class BusTransactions;
class Queues;
class ServerSettings;

// The call scheduler: each run hands one pending call of the call table to the display
// units and counts it off, so calls of different counters take turns and the
// repetitions of one call fall into different runs.
class Scheduler {
public:
    Scheduler(const ServerSettings &settings, Queues &queues, BusTransactions &bus);

    // The call table index where the next search starts: just past the ticket
    // announced last.
    quint16 callpos = 0;

    // Announces the first pending call from callpos on, wrapping from 999 to 0, and
    // counts it off even when the port can't be opened (that announcement is lost).
    // Nothing pending: no change at all.
    void sendnextcalling();

private:
    const ServerSettings &settings;
    Queues &queues;
    BusTransactions &bus;
};
