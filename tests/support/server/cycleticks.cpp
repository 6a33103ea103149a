#include "support/server/cycleticks.h"

#include "server/server.h"
#include "support/server/fakeserialport.h"

namespace {
constexpr quint8 pollMessage = 5;
constexpr int callIntervalTicks = 100;
} // namespace

void pressAtPrinter(Server &server, FakeSerialPort &port, int buttonIndex) {
    for (int tick = 0; tick < 2; ++tick) {
        server.cycle.Timer3Timer();
        if (server.bus.msgtype == pollMessage)
            break;
    }
    port.deliver(QByteArray("!CENTRAL*") + char(0x80 | buttonIndex << 4));
    port.deliver(QByteArray("!CENTRAL*\x00", 10)); // printed
}

void tickUntilAnnounced(Server &server, quint16 ticket) {
    const quint8 armed = server.queues.callEntry(ticket).remaining;
    for (int tick = 0;
         tick < callIntervalTicks && server.queues.callEntry(ticket).remaining == armed; ++tick)
        server.cycle.Timer3Timer();
}
