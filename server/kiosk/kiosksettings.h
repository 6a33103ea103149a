// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/kiosk/printertarget.h"

#include <optional>
#include <QHostAddress>
#include <QList>
#include <QPair>

class QSettings;

// The [kiosk] section of web.ini: which machines may issue tickets through /kiosk/press
// (addresses or networks, separated by commas or spaces; everyone else gets 403) and the
// receipt printer they print on.
//
//     [kiosk]
//     addresses=192.168.1.40, 192.168.2.0/24
//     printer=socket://192.168.1.41:9100
struct KioskSettings {
    QList<QPair<QHostAddress, int>> networks;
    std::optional<PrinterTarget> printer;

    // No address named: no machine may press.
    bool enabled() const { return !networks.isEmpty(); }
    // Whether a press from `peer` is let in; an IPv4 address seen through an IPv6 socket
    // is the same address.
    bool allows(const QHostAddress &peer) const;

    // Reads the section from the open web.ini at `path`; a value that is not an address,
    // a network or a printer leaves the kiosk off, with the reason in `error`.
    static KioskSettings read(const QSettings &file, const QString &path, QString &error);
};
