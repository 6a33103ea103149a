// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/voice/announcementcodes.h"

#include "common/decimalfield.h"

namespace {

constexpr char terminator = char(0xFF);
constexpr char openingCode = 0x01;
constexpr char plainConnecting = 0x02;
constexpr char softConnecting = 0x03;

// The hundreds, tens and units characters, a space read as '0'. A text shorter than three
// characters (no caller sends one) is taken as right-aligned.
struct Digits {
    char hundreds;
    char tens;
    char units;
};

Digits digitsOf(const QByteArray &ticket) {
    const QByteArray digits = ticket.rightJustified(3, ' ');
    const auto at = [&digits](int position) {
        const char c = digits.at(position);
        return c == ' ' ? '0' : c;
    };
    return {at(0), at(1), at(2)};
}

bool isZero(const Digits &d) {
    return d.hundreds == '0' && d.tens == '0' && d.units == '0';
}

char low4(char c) {
    return char(c & 0x0F);
}

// Closes a number that ends in a tens digit: 0x04 after 2, 3, 6 and 8, else 0x05.
char closingAfterTens(char tens) {
    switch (low4(tens)) {
    case 2:
    case 3:
    case 6:
    case 8:
        return 0x04;
    default:
        return 0x05;
    }
}

// The number's samples without terminator; empty for the number 0.
QByteArray numberPart(const Digits &d) {
    QByteArray part;
    if (d.hundreds != '0')
        part += char(0x10 + low4(d.hundreds));
    if (d.tens != '0' && d.units != '0') {
        const bool teen = d.tens == '1' || d.tens == '2';
        part += char(0x20 + low4(d.tens) + (teen ? 9 : 0));
        part += d.units;
    } else if (d.tens != '0') {
        part += char(0x20 + low4(d.tens));
        part += closingAfterTens(d.tens);
    } else if (d.units != '0') {
        part += d.units;
    } else if (d.hundreds != '0') {
        part += char(0x04);
    }
    return part;
}

// The first non-zero digit decides: 0x03 for 5, and for a units digit alone also for 1.
char connectingCode(const Digits &d) {
    if (d.hundreds != '0')
        return d.hundreds == '5' ? softConnecting : plainConnecting;
    if (d.tens != '0')
        return d.tens == '5' ? softConnecting : plainConnecting;
    return d.units == '1' || d.units == '5' ? softConnecting : plainConnecting;
}

char counterConnectingCode(const QByteArray &counter) {
    return counter == "1" || counter.startsWith('5') ? softConnecting : plainConnecting;
}

} // namespace

QByteArray setupvoice(const QByteArray &ticket, const QByteArray &counter) {
    if (ticket == noTicketText)
        return QByteArray(1, terminator);
    const Digits digits = digitsOf(ticket);
    QByteArray codes;
    if (isZero(digits)) {
        codes += terminator;
    } else {
        codes += openingCode;
        codes += connectingCode(digits);
        codes += numberPart(digits);
    }
    codes += QByteArrayLiteral("\x0C\x40\x07");
    codes += counterConnectingCode(counter);
    codes += counter;
    codes += 'P';
    codes += terminator;
    return codes;
}

QByteArray setupvoiceprinter(const QByteArray &ticket) {
    if (ticket == noTicketText)
        return QByteArray(1, terminator);
    const Digits digits = digitsOf(ticket);
    return (isZero(digits) ? QByteArray(1, terminator) : numberPart(digits)) + terminator;
}
