// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/bus/voicedata.h"

#include <optional>

namespace {

// The value of one digit in `base`, or -1 for any other character.
int digitValue(QChar character, int base) {
    const char16_t code = character.unicode();
    int value = -1;
    if (code >= u'0' && code <= u'9')
        value = code - u'0';
    else if (code >= u'a' && code <= u'f')
        value = code - u'a' + 10;
    else if (code >= u'A' && code <= u'F')
        value = code - u'A' + 10;
    return value < base ? value : -1;
}

// The low 8 bits of the whole number in `text`, or nothing when the text is not one.
// Taken digit by digit modulo 256, so a number of any length gives its low 8 bits.
std::optional<quint8> lowByteOf(QStringView text) {
    while (text.startsWith(QLatin1Char(' ')))
        text = text.mid(1);
    int base = 10;
    bool negative = false;
    if (text.startsWith(QLatin1Char('$'))) {
        base = 16;
        text = text.mid(1);
    } else if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        text = text.mid(2);
    } else if (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+'))) {
        negative = text.startsWith(QLatin1Char('-'));
        text = text.mid(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    unsigned value = 0;
    for (const QChar character : text) {
        const int digit = digitValue(character, base);
        if (digit < 0)
            return std::nullopt;
        value = (value * unsigned(base) + unsigned(digit)) % 256;
    }
    return quint8(negative ? (256 - value) % 256 : value);
}

} // namespace

QByteArray getvoicedata(const QStringList &cells) {
    QByteArray data;
    for (const QString &cell : cells) {
        if (const std::optional<quint8> byte = lowByteOf(cell))
            data.append(char(*byte));
    }
    data.append(char(0xFF));
    return data;
}
