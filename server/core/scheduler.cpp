#include "server/core/scheduler.h"

#include "server/bus/bustransactions.h"
#include "server/bus/devicemessages.h"
#include "server/core/queues.h"
#include "server/core/serversettings.h"
#include "server/history/restoredqueues.h"

namespace {
constexpr quint8 displayCallMsgtype = 3;

quint16 nextIndex(quint16 index) {
    return index + 1 == Queues::callTableSize ? 0 : index + 1;
}
} // namespace

Scheduler::Scheduler(const ServerSettings &settings, Queues &queues, BusTransactions &bus)
    : settings(settings), queues(queues), bus(bus) {}

void Scheduler::sendnextcalling() {
    quint16 ticket = callpos;
    while (queues.callEntry(ticket).counter == Queues::freeEntry) {
        ticket = nextIndex(ticket);
        if (ticket == callpos)
            return;
    }
    // Taken before the port is opened: a terminal may delete the call while an error box
    // about the port is open.
    const quint8 counter = queues.callEntry(ticket).counter;
    const bool sent = bus.comportopen();
    if (sent) {
        const QByteArray message =
            displayCallMessage(ticket, counter, quint8(settings.dpyVolume()));
        bus.msgtype = displayCallMsgtype;
        bus.waitreply = 1;
        bus.sendstring(message);
    }
    queues.countDownCall(ticket);
    callpos = nextIndex(ticket);
    if (announced) {
        const Queues::CallEntry left = queues.callEntry(ticket);
        announced(ticket, counter, sent, left.counter == Queues::freeEntry ? 0 : left.remaining);
    }
}

void Scheduler::restore(const RestoredQueues &restored) {
    callpos = restored.callpos < Queues::callTableSize ? restored.callpos : 0;
}
