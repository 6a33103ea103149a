// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/unitsim/printerunit.h"

// Keeps button presses, fault bits and a short history of tickets, and emits changed when they
// change. Presses go in through pressButton and come out one at a time through takeStatusForPoll.
PrinterUnit::PrinterUnit(QObject *parent) : QObject(parent) {}

bool PrinterUnit::pressButton(int index) {
    if (index < 0 || index > 7 || presses.size() >= maxPendingPresses)
        return false;
    presses.enqueue(index);
    emit changed();
    return true;
}

void PrinterUnit::setFaultBits(quint8 bits) {
    // The mask keeps bits 4 to 7 free for the button press in the status byte.
    faults = bits & faultMask;
    emit changed();
}

quint8 PrinterUnit::takeStatusForPoll() {
    if (presses.isEmpty())
        return faults;
    const int index = presses.dequeue();
    emit changed();
    // Index 2 with paper out gives 0x80 | 0x20 | 0x01 = 0xA1.
    return static_cast<quint8>(0x80 | (index << 4) | faults);
}

bool PrinterUnit::print(const QByteArray &payload) {
    const auto ticket = PrintedTicket::fromPayload(payload);
    if (!ticket)
        return false;
    printed.append(*ticket);
    if (printed.size() > keptTickets)
        printed.removeFirst();
    // The printer cuts every ticket off after printing it.
    ++cuts;
    emit changed();
    return true;
}

bool PrinterUnit::cut(const QByteArray &payload) {
    // SimulatedUnits reads byte 5 after a cut, so shorter payloads must fail here.
    if (payload.size() < 6)
        return false;
    ++cuts;
    emit changed();
    return true;
}
