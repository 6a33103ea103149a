// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <QString>

// Where the kiosk's receipt printer is, from `printer=` of web.ini's [kiosk] section:
//
//     socket://192.168.1.30:9100   the printer's raw port
//     /dev/usb/lp0                 a device (or any file) the server opens and writes
//     cups:Jegynyomtato            a queue of the machine's CUPS, sent raw with lp
//
// Nothing of it goes through a shell: the queue is one argument of lp, and is refused
// unless it is a plain queue name.
struct PrinterTarget {
    enum class Kind { Socket, Device, Cups };
    Kind kind = Kind::Socket;
    QString host;
    quint16 port = 0;
    QString path;
    QString queue;

    // The target, or nothing with the reason in `error`.
    static std::optional<PrinterTarget> parse(const QString &text, QString &error);
    // As the setting gives it, for the log.
    QString text() const;
};
