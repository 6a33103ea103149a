// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/kiosk/receiptprinter.h"

// One print on the printer's thread, start to end: may block that thread up to the
// timing's bounds, never longer. No bytes: only the printer's status is asked (a CUPS
// queue tells nothing of its printer, and is taken as it is).
PrintOutcome sendReceipt(const PrinterTarget &target, const PrinterTiming &timing,
                         const QByteArray &bytes);
