// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/web/ticketpage.h"

#include "server/web/pagefiles.h"

#include <QRegularExpression>

// Checks the texts of a query and fills the built-in pages from them. The parsers answer nothing
// for a text of the wrong shape; the page makers replace the placeholders of their templates and
// escape free text, as it lands in HTML.
std::optional<quint16> parseTicketParameter(const QString &text) {
    static const QRegularExpression shape(QStringLiteral("^[0-9]{1,3}$"));
    if (!shape.match(text).hasMatch())
        return std::nullopt;
    const int number = text.toInt();
    // The shape lets zeros through, so they are refused here: "007" gives 7, "000" gives nothing.
    return number >= 1 ? std::optional<quint16>(quint16(number)) : std::nullopt;
}

// Empty text comes back as an empty string, not as nothing, so a caller can tell "no identity
// given" from a malformed one. Only the shape is checked; ticketJson() compares the identity with
// the day's tickets.
std::optional<QString> parseIdentityParameter(const QString &text) {
    static const QRegularExpression shape(QStringLiteral("^[0-9]{8}-[0-9]{1,9}$"));
    if (text.isEmpty() || shape.match(text).hasMatch())
        return text;
    return std::nullopt;
}

QByteArray ticketPage(quint16 ticket, const QString &identity) {
    return builtInPage(
        QStringLiteral("%1. sorszám").arg(ticket),
        {QStringLiteral("ticket.css"), QStringLiteral("ticket.html"), QStringLiteral("ticket.js")},
        {{QStringLiteral("@TICKET@"), QString::number(ticket)},
         {QStringLiteral("@IDENTITY@"), identity.toHtmlEscaped()}});
}

QByteArray ticketFormPage(const QString &error) {
    return builtInPage(error.isEmpty() ? QStringLiteral("Sorszám követése")
                                       : QStringLiteral("Hibás sorszám"),
                       {QStringLiteral("ticket.css"), QStringLiteral("ticketform.html")},
                       {{QStringLiteral("@ERROR@"), error.toHtmlEscaped()}});
}
