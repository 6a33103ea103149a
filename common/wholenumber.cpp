// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/wholenumber.h"

namespace {
// Digits beyond this many could overflow a 64-bit value.
constexpr qsizetype maxDigits = 18;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

struct Scan {
    bool negative = false;
    long long digitsValue = 0;
    qsizetype digitCount = 0;
    bool consumedAll = false;
};

// Stops at the first character that does not fit, or after 18 digits. A 19th digit is left unread
// and consumedAll stays false, so an overlong number is told from a whole one without overflowing.
// "-12a" gives negative, 12, two digits, not all consumed.
Scan scan(QByteArrayView text) {
    Scan result;
    qsizetype i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        result.negative = text[i] == '-';
        ++i;
    }
    while (i < text.size() && isDigit(text[i]) && result.digitCount < maxDigits) {
        result.digitsValue = result.digitsValue * 10 + (text[i] - '0');
        ++result.digitCount;
        ++i;
    }
    result.consumedAll = i == text.size();
    return result;
}
} // namespace

std::optional<long long> readWholeNumber(QByteArrayView text) {
    const Scan s = scan(text);
    // The digit count catches an empty text, bare spaces and a lone sign, which are consumed whole
    // but hold no number.
    if (s.digitCount == 0 || !s.consumedAll)
        return std::nullopt;
    return s.negative ? -s.digitsValue : s.digitsValue;
}

LenientNumber readLenientNumber(QByteArrayView text) {
    const Scan s = scan(text);
    if (s.digitCount > 0 && s.consumedAll)
        return {s.negative ? -s.digitsValue : s.digitsValue, true};
    // The sign is dropped here: "-12a" gives 12, whereas "-12" gives -12 above.
    return {s.digitsValue, s.digitCount > 0};
}
