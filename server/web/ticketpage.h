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

// The page of ticket `ticket`.
QByteArray ticketPage(quint16 ticket);
// The small form that asks for the number.
QByteArray ticketFormPage();
