// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/web/ticketpage.h"

#include "server/web/pagefiles.h"

#include <QRegularExpression>

std::optional<quint16> parseTicketParameter(const QString &text) {
    static const QRegularExpression shape(QStringLiteral("^[0-9]{1,3}$"));
    if (!shape.match(text).hasMatch())
        return std::nullopt;
    const int number = text.toInt();
    return number >= 1 ? std::optional<quint16>(quint16(number)) : std::nullopt;
}

QByteArray ticketPage(quint16 ticket) {
    return builtInPage(
        QStringLiteral("%1. sorszám").arg(ticket),
        {QStringLiteral("ticket.css"), QStringLiteral("ticket.html"), QStringLiteral("ticket.js")},
        {{QStringLiteral("@TICKET@"), QString::number(ticket)}});
}

QByteArray ticketFormPage() {
    return builtInPage(QStringLiteral("Sorszám követése"),
                       {QStringLiteral("ticket.css"), QStringLiteral("ticketform.html")});
}
