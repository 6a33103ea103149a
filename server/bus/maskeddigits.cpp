// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/bus/maskeddigits.h"

// Keeps ASCII digits only, so narrowing to char loses nothing; at width 3, "1_23" gives "123" and
// "12_" gives nothing.
std::optional<QByteArray> maskedDigits(const QString &text, int width) {
    QByteArray digits;
    for (const QChar character : text) {
        if (character >= QLatin1Char('0') && character <= QLatin1Char('9'))
            digits.append(char(character.unicode()));
    }
    if (digits.size() != width)
        return std::nullopt;
    return digits;
}
