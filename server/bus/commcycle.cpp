// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/bus/commcycle.h"

#include "server/bus/bustransactions.h"
#include "server/bus/devicemessages.h"
#include "server/core/queues.h"
#include "server/core/scheduler.h"
#include "server/core/serversettings.h"

#include <algorithm>

// Paces the bus: a Timer3 tick submits a printer poll, or a display call once polltick reaches
// callInterval, and BusTransactions decides when each goes out. A status byte handed to getkey can
// issue a ticket, which is queued and recorded before its print is submitted. The messages carry
// lambdas that read ticks and printerPause when the line is free, not at submission, so this
// object must outlive the queued messages.
CommCycle::CommCycle(const ServerSettings &settings, const TextTables &texts, Queues &queues,
                     BusTransactions &bus, Scheduler &scheduler, QObject *parent)
    : QObject(parent), settings(settings), texts(texts), queues(queues), bus(bus),
      scheduler(scheduler) {
    Timer3.setInterval(tickMs);
    connect(&Timer3, &QTimer::timeout, this, &CommCycle::Timer3Timer);
}

void CommCycle::setStartItemEnabled(bool enabled) {
    setMenuItems(enabled, stopEnabled);
}

// Raises polltick and never lowers it, so a call already closer than callLeadAfterTake ticks is
// not put off.
void CommCycle::bringCallForward() {
    polltick = std::max(polltick, quint8(callInterval - callLeadAfterTake));
}

void CommCycle::Timer3Timer() {
    ++ticks;
    // The cap keeps polltick at callInterval while an earlier call still waits for the line, so
    // the call is tried again at the next tick.
    polltick = quint8(std::min(polltick + 1, int(callInterval)));
    if (printerPause > 0)
        --printerPause;
    // A repeat that falls due goes out within about 2 s.
    if (polltick < callInterval - callLeadAfterTake && scheduler.repeatDue(nowMs()))
        polltick = callInterval - callLeadAfterTake;
    if (bus.unitsSilent()) {
        // polltick keeps counting meanwhile; if it has reached the cap, a call is tried at the
        // first tick after a unit answers.
        if (ticks % silentRetryTicks == 0)
            submitPoll();
    } else if (polltick == callInterval) {
        // One call waits for the line at a time; the run is made once it went out.
        if (bus.waiting(MessageKind::DisplayCall) == 0) {
            sendnextcalling();
            // While another call is due, only the short lead is waited instead of the whole
            // interval.
            polltick = scheduler.callDue(nowMs()) ? callInterval - callLeadAfterTake : 0;
        }
    } else if (printerPause == 0) {
        submitPoll();
    }
    // A print waiting for the disk or the pause may go now.
    bus.sendWaiting();
}

void CommCycle::sendnextcalling() {
    const std::optional<Scheduler::Announcement> next = scheduler.nextAnnouncement(nowMs());
    if (!next)
        return;
    const bool sent = bus.comportopen();
    if (sent)
        bus.submit({MessageKind::DisplayCall,
                    displayCallMessage(next->ticket, next->counter, quint8(settings.dpyVolume()))});
    // Runs even if the port did not open; the scheduler is told so through sent.
    scheduler.announce(*next, sent, nowMs());
}

void CommCycle::submitPoll() {
    // The pause is checked again when the poll's turn comes, as a print may have gone out since it
    // was queued.
    if (bus.comportopen())
        bus.submit({MessageKind::Poll, statusRequestMessage(), [this] {
                        return printerPause == 0;
                    }});
}

// A ticket waits for its record to be written, but at most issuedWaitTicks, so a slow disk can't
// hold it forever. The printer pause is never skipped.
bool CommCycle::printMayGo(quint64 sequence, quint64 issuedAtTick) const {
    return printerPause == 0 && (ticks - issuedAtTick >= quint64(issuedWaitTicks) ||
                                 !issuedWritten || issuedWritten(sequence));
}

// Called just before the frame is written, so the pause already holds when the next message is
// chosen.
void CommCycle::printGoingOut(quint64 sequence, quint16 ticket) {
    if (issuedWritten && !issuedWritten(sequence) && printedUnwritten)
        printedUnwritten(ticket);
    printerPause = printPauseTicks;
}

CommCycle::Issue CommCycle::issueTicket(quint8 button, bool sent) {
    // The ticket is queued before any attempt to print it.
    const quint32 queued = queues.setinfifo(button);
    // Recorded first, so that whoever follows the issue finds it in the day's events.
    const quint64 sequence = recordIssued ? recordIssued(button, queued, sent) : 0;
    Q_EMIT ticketIssued(button, queued, sent);
    return {queued, sequence};
}

void CommCycle::getkey(quint8 databyte) {
    const PrinterStatus status = readPrinterStatus(databyte);
    // Kept from every status byte, with or without a button press.
    prnstatus = status.prnstatus;
    if (!status.buttonPressed)
        return;
    const bool sent = bus.comportopen();
    const Issue issue = issueTicket(quint8(status.buttonIndex), sent);
    const quint32 queued = issue.queued;
    const quint64 sequence = issue.sequence;
    // The ticket stays issued and queued though it can't be printed.
    if (!sent)
        return;
    // The low 16 bits only: 65541 (0x10005) gives 5.
    const quint16 ticket = quint16(queued & 0xFFFF);
    bus.submit(
        {MessageKind::PrinterCommand,
         ticketMessage(issuedTicketLayout(status.buttonIndex, queued, clock(), settings, texts)),
         [this, sequence, issuedAt = ticks] { return printMayGo(sequence, issuedAt); },
         [this, sequence, ticket] {
             printGoingOut(sequence, ticket);
         }});
}

void CommCycle::Communikciinddtsa1Click() {
    bus.resetTimeoutcount();
    // A running cycle keeps its time: a print pause under way is not started over.
    if (!Timer3.isActive())
        Timer3.start();
    setMenuItems(startEnabled, true);
    commactive = 1;
}

void CommCycle::Kommunikcilelltsa1Click() {
    Timer3.stop();
    setMenuItems(true, false);
    commactive = 0;
}

// Stops only the ticks; the menu items and commactive stay as they are.
void CommCycle::haltOnTimeouts() {
    Timer3.stop();
}

void CommCycle::setMenuItems(bool start, bool stop) {
    if (start == startEnabled && stop == stopEnabled)
        return;
    startEnabled = start;
    stopEnabled = stop;
    Q_EMIT menuItemsChanged();
}
