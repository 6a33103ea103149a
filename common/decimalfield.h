// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

// The text that stands for "no ticket" wherever a ticket number is shown.
inline const QByteArray noTicketText = QByteArrayLiteral("---");

// A number in decimal, right-aligned with spaces to at least `width` characters;
// a longer number takes the characters it needs.
QByteArray decimalField(long long value, int width);
