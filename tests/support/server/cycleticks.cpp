// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/server/cycleticks.h"

#include "server/server.h"
#include "support/server/fakeserialport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace {
constexpr int callIntervalTicks = 100;
// A repeat that falls due is brought to the run 2 s later.
constexpr int repeatRunTicks = 10;
const QByteArray acknowledge("!CENTRAL*\x00", 10);

// The message on the line is answered at once, as by a printer with no button pressed
// or a display that showed the call.
void answer(Server &server, FakeSerialPort &port) {
    if (!server.bus.lineFree())
        port.deliver(acknowledge);
}
} // namespace

void pressAtPrinter(Server &server, FakeSerialPort &port, int buttonIndex) {
    // The printer's pause after an earlier ticket ends within a call interval.
    for (int tick = 0; tick < callIntervalTicks; ++tick) {
        answer(server, port);
        server.cycle.Timer3Timer();
        if (server.bus.kind() == MessageKind::Poll && !server.bus.lineFree())
            break;
    }
    port.deliver(QByteArray("!CENTRAL*") + char(0x80 | buttonIndex << 4));
    // The print goes out once the history has the ticket on the disk.
    const QDeadlineTimer deadline(5000);
    while (!(server.bus.kind() == MessageKind::PrinterCommand && !server.bus.lineFree()) &&
           !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    port.deliver(acknowledge); // printed
}

void tickUntilAnnounced(Server &server, FakeSerialPort &port, quint16 ticket) {
    const quint8 armed = server.queues.callEntry(ticket).remaining;
    for (int tick = 0; tick < callIntervalTicks + repeatRunTicks &&
                       server.queues.callEntry(ticket).remaining == armed;
         ++tick) {
        answer(server, port);
        server.cycle.Timer3Timer();
    }
}
