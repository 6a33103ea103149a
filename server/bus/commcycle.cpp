#include "server/bus/commcycle.h"

#include "server/bus/bustransactions.h"
#include "server/bus/devicemessages.h"
#include "server/core/queues.h"
#include "server/core/scheduler.h"
#include "server/terminals/terminalservice.h"

#include <algorithm>
#include <limits>

namespace {
constexpr quint8 ticketPrintMsgtype = 4;
constexpr quint8 pollMsgtype = 5;
} // namespace

CommCycle::CommCycle(const ServerSettings &settings, const TextTables &texts, Queues &queues,
                     BusTransactions &bus, Scheduler &scheduler, TerminalService &terminals,
                     QObject *parent)
    : QObject(parent), settings(settings), texts(texts), queues(queues), bus(bus),
      scheduler(scheduler), terminals(terminals) {
    Timer3.setInterval(tickMs);
    connect(&Timer3, &QTimer::timeout, this, &CommCycle::Timer3Timer);
}

void CommCycle::setStartItemEnabled(bool enabled) {
    setMenuItems(enabled, stopEnabled);
}

void CommCycle::bringCallForward() {
    if (takesAwaitingRun < std::numeric_limits<quint8>::max())
        ++takesAwaitingRun;
    polltick = std::max(polltick, quint8(callInterval - callLeadAfterTake));
}

void CommCycle::Timer3Timer() {
    // A tick after a print pause stands for all the ticks the pause spanned, but never
    // for more than it takes to reach the scheduler's run: a run that fell due during
    // the pause is made at this tick.
    const int ticksSpanned = std::max(1, Timer3.interval() / tickMs);
    if (Timer3.interval() != tickMs)
        Timer3.setInterval(tickMs);
    polltick = quint8(std::min(polltick + ticksSpanned, int(callInterval)));
    if (polltick == callInterval) {
        polltick = 0;
        if (takesAwaitingRun > 0 && --takesAwaitingRun > 0)
            polltick = callInterval - callLeadAfterTake;
        scheduler.sendnextcalling();
        return;
    }
    if (bus.comportopen()) {
        bus.msgtype = pollMsgtype;
        bus.waitreply = 1;
        bus.sendstring(statusRequestMessage());
    }
}

void CommCycle::getkey(quint8 databyte) {
    const PrinterStatus status = readPrinterStatus(databyte);
    prnstatus = status.prnstatus;
    if (!status.buttonPressed)
        return;
    // The ticket is queued before any attempt to print it.
    const quint32 queued = queues.setinfifo(quint8(status.buttonIndex));
    const bool sent = bus.comportopen();
    Q_EMIT ticketIssued(quint8(status.buttonIndex), queued, sent);
    if (!sent)
        return;
    // The next tick comes after the printing. A cycle the operator or the time-outs have
    // stopped stays stopped: a late reply must not set it running again.
    const bool running = Timer3.isActive();
    Timer3.stop();
    Timer3.setInterval(printPauseMs);
    if (running)
        Timer3.start();
    const QByteArray message =
        ticketMessage(issuedTicketLayout(status.buttonIndex, queued, clock(), settings, texts));
    bus.msgtype = ticketPrintMsgtype;
    bus.waitreply = 1;
    bus.sendstring(message);
}

void CommCycle::Communikciinddtsa1Click() {
    // A listener that can't open ends the command after its error box, as an error of
    // the handler does: nothing runs that no terminal could reach.
    if (!terminals.listening() && !terminals.startserver())
        return;
    terminals.liveness.reload();
    bus.resetTimeoutcount();
    // A running cycle keeps its time: a print pause under way is not started over.
    if (!Timer3.isActive())
        Timer3.start();
    setMenuItems(startEnabled, true);
    commactive = 1;
}

void CommCycle::Kommunikcilelltsa1Click() {
    Timer3.stop();
    terminals.closeListener();
    setMenuItems(true, false);
    commactive = 0;
}

void CommCycle::haltOnTimeouts() {
    Timer3.stop();
    terminals.closeListener();
}

void CommCycle::setMenuItems(bool start, bool stop) {
    if (start == startEnabled && stop == stopEnabled)
        return;
    startEnabled = start;
    stopEnabled = stop;
    Q_EMIT menuItemsChanged();
}
