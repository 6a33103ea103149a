// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/core/officenames.h"

#include <QByteArray>

// The kiosk's touch page: one large button for each service with a button text, and the
// ticket on the screen after a press (with its phone page's QR code when `withQr`).
QByteArray kioskPage(const OfficeNames &names, bool withQr);
