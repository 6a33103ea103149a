// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/bus/openfailureadvice.h"

#include <cerrno>
#include <unistd.h>

// Turns a failed opening of the units' serial port into Hungarian advice, in two steps. The first
// sorts the port's error code into a kind and checks the device's rights where the code alone is
// ambiguous; the second words that kind as a reason and a remedy. Nothing is kept between calls,
// but the rights are read at the time of the call, so the kind should be worked out soon after the
// failure.
OpenFailureKind openFailureKind(const QString &portName, int code, const QString &device) {
    if (portName.isEmpty())
        return OpenFailureKind::NoPortSelected;
    switch (code) {
    case 2:
        return OpenFailureKind::NoSuchDevice;
    case -1:
        return OpenFailureKind::NotSerialDevice;
    case 5:
        // The system says "permission" both for a port another program holds and for
        // one the user has no rights to: the device's rights tell them apart.
        if (::access(device.toLocal8Bit().constData(), R_OK | W_OK) == 0)
            return OpenFailureKind::HeldByAnother;
        // Reads the errno that access() left, so no other system call may come between. With code
        // 5, EACCES gives AccessDenied, while a device unplugged since the failure gives ENOENT
        // and so Other.
        return errno == EACCES ? OpenFailureKind::AccessDenied : OpenFailureKind::Other;
    default:
        return OpenFailureKind::Other;
    }
}

QString openFailureAdvice(const QString &portName, const QString &device, const QString &failure,
                          OpenFailureKind kind, const QString &comportsFile) {
    // The texts below name a port and its device; with none chosen, only the failure text can be
    // filled in.
    if (kind == OpenFailureKind::NoPortSelected)
        return QStringLiteral("Nincs kiválasztva soros port a kijelzőkhöz (%1): a "
                              "„Beállítások” lapon válassza ki a portlistából (COM1–COM16). "
                              "A terminálokat a szerver közben kiszolgálja.")
            .arg(failure);
    const QString user = qEnvironmentVariable("USER", QStringLiteral("<felhasználó>"));
    const QString adapterLine =
        QStringLiteral("Ha a kijelzők USB-s RS-485 átalakítón vannak, írja be a %1=/dev/ttyUSB0 "
                       "sort (az átalakító eszközét) ebbe a fájlba: %2.")
            .arg(portName, comportsFile);
    const QString dialoutLine =
        QStringLiteral("A szervert futtató felhasználónak a dialout csoportban kell lennie: "
                       "sudo adduser %1 dialout, majd újra be kell jelentkeznie.")
            .arg(user);
    QString why;
    QString what;
    switch (kind) {
    case OpenFailureKind::NoSuchDevice:
        why = QStringLiteral("nincs ilyen eszköz");
        what = adapterLine;
        break;
    case OpenFailureKind::HeldByAnother:
        why = QStringLiteral("egy másik program használja");
        what = QStringLiteral("Zárja be azt a programot (egy másik szervert, terminál- vagy "
                              "modemprogramot); a port magától megnyílik, amint szabad.");
        break;
    case OpenFailureKind::AccessDenied:
        why = QStringLiteral("hozzáférés megtagadva");
        what = dialoutLine;
        break;
    case OpenFailureKind::NotSerialDevice:
        why = QStringLiteral("ez nem soros vonal");
        what =
            QStringLiteral("Javítsa a %1= sort ebben a fájlban: %2.").arg(portName, comportsFile);
        break;
    // Only Other gets here, as NoPortSelected has returned above. With the cause unknown, both
    // remedies are given.
    default:
        why = QStringLiteral("ismeretlen hiba");
        what = adapterLine + u' ' + dialoutLine;
        break;
    }
    // One arg() call fills all five places in a single pass, so a "%1" inside a path or system
    // message is not replaced in turn.
    return QStringLiteral("A kijelzők soros portja, %1 (%2) nem nyitható meg: %3 (%4). A "
                          "terminálokat a szerver közben kiszolgálja, a portot minden "
                          "ciklusban újra megpróbálja. %5")
        .arg(portName, device, why, failure, what);
}
