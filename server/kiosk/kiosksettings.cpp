// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/kiosk/kiosksettings.h"

#include "common/settingsvalue.h"

#include <QRegularExpression>
#include <QSettings>

namespace {
// An IPv4 address mapped into IPv6 (the ::ffff: prefix) comes back as plain IPv4; another address
// comes back unchanged. Both the configured networks and the peer pass through here, so that they
// compare in the same form.
QHostAddress plain(const QHostAddress &address) {
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    return mapped ? QHostAddress(v4) : address;
}
} // namespace

bool KioskSettings::allows(const QHostAddress &peer) const {
    const QHostAddress address = plain(peer);
    // With no networks listed this is false for every peer.
    return std::any_of(networks.cbegin(), networks.cend(),
                       [&](const QPair<QHostAddress, int> &n) { return address.isInSubnet(n); });
}

// The first bad entry gives up the networks already read too, so a half-read list is never in
// force.
KioskSettings KioskSettings::read(const QSettings &file, const QString &path, QString &error) {
    KioskSettings kiosk;
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    const QStringList entries = wholeValue(file.value(QStringLiteral("kiosk/addresses")))
                                    .split(separators, Qt::SkipEmptyParts);
    for (const QString &entry : entries) {
        QPair<QHostAddress, int> network = QHostAddress::parseSubnet(entry);
        if (network.first.isNull()) {
            error = QStringLiteral("%1: kiosk addresses: not an address or network: \"%2\"")
                        .arg(path, entry);
            return {};
        }
        // A single address is a network of its own, whatever parseSubnet guessed for it.
        if (!entry.contains(u'/'))
            network.second = network.first.protocol() == QAbstractSocket::IPv6Protocol ? 128 : 32;
        network.first = plain(network.first);
        // A length written for the mapped form counts the 96 leading bits of the prefix: 120
        // becomes 24, and a single mapped address goes from 128 to 32.
        if (network.first.protocol() == QAbstractSocket::IPv4Protocol && network.second > 32)
            network.second -= 96;
        kiosk.networks.append(network);
    }
    const QString printer = wholeValue(file.value(QStringLiteral("kiosk/printer"))).trimmed();
    // Without a printer the networks still count, and printer stays unset.
    if (!printer.isEmpty()) {
        QString why;
        kiosk.printer = PrinterTarget::parse(printer, why);
        if (!kiosk.printer) {
            error = path + QStringLiteral(": ") + why;
            return {};
        }
    }
    return kiosk;
}
