// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/kiosk/receiptprinter.h"

#include "server/kiosk/receiptsender.h"

ReceiptPrinter::ReceiptPrinter(const PrinterTarget &target, const PrinterTiming &timing,
                               QObject *parent)
    : QObject(parent), where(target), timing(timing), sender(std::make_unique<QObject>()) {
    thread.setObjectName(QStringLiteral("receipt printer"));
    sender->moveToThread(&thread);
    thread.start();
}

ReceiptPrinter::~ReceiptPrinter() {
    // The print under way ends within the timing's bounds; those still queued are dropped.
    thread.quit();
    thread.wait();
    sender.reset();
}

void ReceiptPrinter::print(quint64 id, const QByteArray &bytes) {
    QMetaObject::invokeMethod(
        sender.get(),
        [this, id, bytes] {
            const PrintOutcome outcome = sendReceipt(where, timing, bytes);
            // Queued to the calling's thread, where this object lives.
            QMetaObject::invokeMethod(
                this, [this, id, outcome] { Q_EMIT done(id, outcome); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}
