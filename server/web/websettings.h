// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/kiosk/kiosksettings.h"

#include <optional>
#include <QHostAddress>
#include <QString>

// Where the web board and the statistics pages listen. They are off unless web.ini in
// the working folder gives a port (or --web gives one for this run):
//
//     [web]
//     port=8080
//     address=0.0.0.0
//     ticketpage=http://192.168.1.20:8080/ticket
//     voicelist=hangok.txt
//     servicetime=90
//
// `servicetime` is the service time in seconds (0 to 3600) the estimated waits start
// from each morning, until a counter has shown its own pace; 0: no estimate until then.
// `voicelist` names a voice sample list file (relative to the working folder) that the
// board's announcements use while the operator has loaded none.
// A file of its own, so that configdata.dat keeps its fixed 10-byte record.
struct WebSettings {
    static constexpr const char *fileName = "web.ini";

    // 0: the pages are off.
    quint16 port = 0;
    // All addresses unless the file names one (127.0.0.1 keeps the pages on this machine).
    QHostAddress address = QHostAddress::Any;
    // The full path of the sample list file for the board's announcements; empty: none.
    QString voiceList;
    // The starting service time of the estimated waits, in seconds.
    int serviceSeconds = 90;

    // The address of the phone page as customers' phones reach it, which the board shows
    // as a QR code; empty: no QR code.
    QString ticketPage;
    // Why a ticketpage that is set was not taken (the pages stay on without the QR code).
    QString ticketPageError;
    // The [kiosk] section: the machines that may issue tickets, and their printer.
    KioskSettings kiosk;

    bool enabled() const { return port != 0; }

    // Reads web.ini in `workdir`; without the file the pages are off. A value that is
    // not a port or an address leaves them off, with the reason in `error`.
    static WebSettings read(const QString &workdir, QString &error);
    // The --web argument: a port 1 to 65535, or nothing with `error` set.
    static std::optional<quint16> parsePort(const QString &text, QString &error);
    // The ticketpage value: an http or https address of sane length without spaces or
    // control characters, or nothing with `error` set.
    static std::optional<QString> parseTicketPage(const QString &text, QString &error);
};
