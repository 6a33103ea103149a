// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <QByteArray>
#include <QString>

// What a receipt printer says of itself when asked with DLE EOT: its state, why it is
// offline, its errors and its paper sensor, one byte each, in the order asked.
namespace escpos {
// DLE EOT 1, 2, 3 and 4.
QByteArray statusQuery();
constexpr int statusReplyBytes = 4;

struct PrinterFault {
    bool paperOut = false;
    bool coverOpen = false;
    bool cutterJammed = false;
    // Head too hot, or another error that clears by itself.
    bool overheated = false;
    // Offline for another reason, an error that does not clear, or the printer not
    // reachable at all.
    bool offline = false;

    bool any() const { return paperOut || coverOpen || cutterJammed || overheated || offline; }
    // As the clerk terminals show the printer unit's: PE, TH, PO and CU in bits 0 to 3.
    // A printer that is offline for another reason or can't be reached shows as PO: the
    // clerk's one sign that someone has to go and look at it.
    quint8 prnstatus() const;
    // In the office's words, for the log and the kiosk's screen.
    QString text() const;
    bool operator==(const PrinterFault &) const = default;
};

// The four reply bytes; nothing when they are not status bytes (their fixed bits wrong).
std::optional<PrinterFault> readStatus(const QByteArray &reply);
} // namespace escpos
