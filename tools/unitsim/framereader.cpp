// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/unitsim/framereader.h"

#include <array>

namespace {
// Runs the byte stream through a state machine: push goes from the '!' through header, length and
// payload to the checksum, and keeps the frame, the expected length and a running sum between
// calls. The header is matched against this table once nine bytes are in. After a verdict it hunts
// for the next '!', so what is left of a refused frame is skipped unless it contains one.
const std::array<QByteArray, 6> knownHeaders = {
    QByteArrayLiteral("!DISPLAYN"), QByteArrayLiteral("!DISPLAYP"), QByteArrayLiteral("!PRINTERN"),
    QByteArrayLiteral("!PRINTERS"), QByteArrayLiteral("!PRINTERC"), QByteArrayLiteral("!PRINTERP")};
}

bool FrameReader::isKnownHeader(const QByteArray &header) {
    for (const QByteArray &known : knownHeaders) {
        if (header == known)
            return true;
    }
    return false;
}

std::optional<FrameReader::Result> FrameReader::push(char byte) {
    const auto value = static_cast<quint8>(byte);
    switch (state) {
    case State::Hunting:
        if (byte != '!')
            return std::nullopt;
        current = {};
        current.header.append(byte);
        sum = value;
        state = State::Header;
        return std::nullopt;
    case State::Header:
        current.header.append(byte);
        // The sum wraps at 256: "!PRINTERS" with length 0 adds up to 664, which leaves 152, so a
        // checksum byte of 104 brings it to 0.
        sum = static_cast<quint8>(sum + value);
        if (current.header.size() < headerSize)
            return std::nullopt;
        if (!isKnownHeader(current.header)) {
            state = State::Hunting;
            return Result{Verdict::UnknownHeader, current};
        }
        state = State::Length;
        return std::nullopt;
    case State::Length:
        expectedLength = value;
        sum = static_cast<quint8>(sum + value);
        // An empty payload must bypass the Payload state, which tests the size only after
        // appending a byte and would take the checksum as data.
        state = expectedLength == 0 ? State::Checksum : State::Payload;
        return std::nullopt;
    case State::Payload:
        current.payload.append(byte);
        sum = static_cast<quint8>(sum + value);
        if (current.payload.size() == expectedLength)
            state = State::Checksum;
        return std::nullopt;
    case State::Checksum:
        state = State::Hunting;
        sum = static_cast<quint8>(sum + value);
        return Result{sum == 0 ? Verdict::Accepted : Verdict::WrongChecksum, current};
    }
    return std::nullopt;
}

void FrameReader::reset() {
    state = State::Hunting;
    current = {};
}
