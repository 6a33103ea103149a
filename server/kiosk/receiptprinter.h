// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/kiosk/escposstatus.h"
#include "server/kiosk/printertarget.h"

#include <chrono>
#include <memory>
#include <QObject>
#include <QThread>

// How long the printer may take at each step before it counts as not there.
struct PrinterTiming {
    std::chrono::milliseconds connect{2000};
    // For its status bytes; a printer that never answers them is printed on unasked.
    std::chrono::milliseconds status{800};
    std::chrono::milliseconds write{4000};
    // lp handing the job to CUPS.
    std::chrono::milliseconds cups{10000};
};

// The outcome of one print: printed unless the printer had a fault.
struct PrintOutcome {
    escpos::PrinterFault fault;
    // What the system said (a refused connection, lp's message), for the log.
    QString detail;

    bool printed() const { return !fault.any(); }
};

// Sends tickets to the kiosk's receipt printer on a thread of its own, one at a time in
// their order, so that a printer that is slow, full or gone never holds up the calling.
// Before each ticket it asks the printer's status (socket and device): a printer out of
// paper, with its cover open or offline gets nothing. A CUPS queue is handed the bytes
// raw by lp (no shell: the queue is one argument), and lp's refusal is the fault.
class ReceiptPrinter : public QObject {
    Q_OBJECT
public:
    explicit ReceiptPrinter(const PrinterTarget &target, const PrinterTiming &timing = {},
                            QObject *parent = nullptr);
    ~ReceiptPrinter() override;

    const PrinterTarget &target() const { return where; }

public Q_SLOTS:
    // From the calling's thread: prints `bytes`, then `done` is emitted with `id`; no
    // bytes only ask the printer how it is.
    void print(quint64 id, const QByteArray &bytes);

Q_SIGNALS:
    void done(quint64 id, const PrintOutcome &outcome);

private:
    const PrinterTarget where;
    const PrinterTiming timing;
    QThread thread;
    std::unique_ptr<QObject> sender; // lives on `thread`
};
