// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <QByteArrayView>

// Reads a text as one whole decimal number: leading spaces, at most one sign, then
// digits and nothing else. Returns nothing for any other text (empty, letters, trailing
// characters, or more digits than a 64-bit number holds).
std::optional<long long> readWholeNumber(QByteArrayView text);

// The lenient reading of a number field: the whole number when the text is one;
// otherwise the digits that follow the leading spaces and the sign, up to the first
// other character, without the sign; 0 when there are none. `hasDigits` tells whether
// any digit was read.
struct LenientNumber {
    long long value = 0;
    bool hasDigits = false;
};
LenientNumber readLenientNumber(QByteArrayView text);
