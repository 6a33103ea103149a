// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/unitsim/printedticket.h"

#include <QList>
#include <QObject>
#include <QQueue>

// The ticket printer unit: its eight service buttons, its fault switches, the tickets
// it printed and the cuts it made.
class PrinterUnit : public QObject {
    Q_OBJECT
public:
    // Presses wait here until a status request carries them, one per request.
    static constexpr int maxPendingPresses = 8;
    static constexpr int keptTickets = 10;
    static constexpr quint8 faultMask = 0x0F;

    explicit PrinterUnit(QObject *parent = nullptr);

    // Button index 0 to 7; false when too many presses are already waiting.
    bool pressButton(int index);
    int pendingPresses() const { return static_cast<int>(presses.size()); }

    // Paper out (bit 0), overheated (1), holder open (2), cutter jammed (3).
    void setFaultBits(quint8 bits);
    quint8 faultBits() const { return faults; }

    // The status byte of a reply to a status request: the fault bits, and the oldest
    // waiting press (bit 7, index in bits 4 to 6), which it carries this once.
    quint8 takeStatusForPoll();
    // The status byte of a reply to any other printer message: the fault bits only.
    quint8 status() const { return faults; }

    // A "!PRINTERN" payload; false when it is not a ticket layout.
    bool print(const QByteArray &payload);
    // A "!PRINTERC" payload (ticket, counter, volume, cut byte); false when too short.
    bool cut(const QByteArray &payload);

    // The latest printed tickets, newest last.
    const QList<PrintedTicket> &tickets() const { return printed; }
    int cutCount() const { return cuts; }

signals:
    void changed();

private:
    QQueue<int> presses;
    quint8 faults = 0;
    QList<PrintedTicket> printed;
    int cuts = 0;
};
