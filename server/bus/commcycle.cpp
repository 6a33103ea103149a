// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/bus/commcycle.h"

#include "server/bus/bustransactions.h"
#include "server/bus/devicemessages.h"
#include "server/core/queues.h"
#include "server/core/scheduler.h"
#include "server/terminals/terminalservice.h"

#include <algorithm>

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
    polltick = std::max(polltick, quint8(callInterval - callLeadAfterTake));
}

void CommCycle::Timer3Timer() {
    polltick = quint8(std::min(polltick + 1, int(callInterval)));
    if (printerPause > 0)
        --printerPause;
    for (WaitingPrint &print : prints)
        ++print.ticksWaited;
    // One message on the line at a time: a tick that finds it taken sends nothing, and
    // a run that falls due meanwhile is made at the first tick that finds it free.
    if (!bus.lineFree())
        return;
    if (polltick == callInterval) {
        scheduler.sendnextcalling();
        polltick = scheduler.firstCallPending() ? callInterval - callLeadAfterTake : 0;
        return;
    }
    if (printMayGo()) {
        sendWaitingPrint();
        return;
    }
    if (printerPause > 0)
        return;
    if (bus.comportopen())
        bus.transmit(pollMsgtype, statusRequestMessage());
}

bool CommCycle::printMayGo() const {
    if (prints.empty() || printerPause > 0 || !bus.lineFree())
        return false;
    const WaitingPrint &head = prints.front();
    return head.ticksWaited >= issuedWaitTicks || !issuedWritten || issuedWritten(head.sequence);
}

void CommCycle::sendWaitingPrint() {
    if (!printMayGo() || !bus.comportopen() || !printMayGo())
        return;
    const WaitingPrint print = prints.front();
    prints.pop_front();
    if (issuedWritten && !issuedWritten(print.sequence) && printedUnwritten)
        printedUnwritten(print.ticket);
    printerPause = printPauseTicks;
    bus.transmit(ticketPrintMsgtype, print.message);
}

void CommCycle::getkey(quint8 databyte) {
    const PrinterStatus status = readPrinterStatus(databyte);
    prnstatus = status.prnstatus;
    if (!status.buttonPressed)
        return;
    // The ticket is queued before any attempt to print it.
    const quint32 queued = queues.setinfifo(quint8(status.buttonIndex));
    const bool sent = bus.comportopen();
    // Recorded first, so that whoever follows the issue finds it in the day's events.
    const quint64 sequence =
        recordIssued ? recordIssued(quint8(status.buttonIndex), queued, sent) : 0;
    Q_EMIT ticketIssued(quint8(status.buttonIndex), queued, sent);
    if (!sent)
        return;
    prints.push_back(
        {ticketMessage(issuedTicketLayout(status.buttonIndex, queued, clock(), settings, texts)),
         sequence, quint16(queued & 0xFFFF), 0});
    sendWaitingPrint();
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
