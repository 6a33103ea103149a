// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <QByteArray>
#include <QString>

// The phone page that follows one ticket: its service, how many are ahead and the
// estimated wait while it waits, then its counter, with a chime and a vibration, once it
// is called. The page asks /ticket.json every few seconds (not a stream: streams are
// few, phones are many). Only numbers and the service's name are shown.

// The ticket number of a query: 1 to 999 in decimal digits, nothing else.
std::optional<quint16> parseTicketParameter(const QString &text);

// A ticket's identity in a query ("20260305-42": its day and place in the day's
// tickets); empty text is none.
std::optional<QString> parseIdentityParameter(const QString &text);

// The page of ticket `ticket`, following the ticket of that identity once it is known.
QByteArray ticketPage(quint16 ticket, const QString &identity);
// The small form that asks for the number, with what was wrong with the last one.
QByteArray ticketFormPage(const QString &error = {});
