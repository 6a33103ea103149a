// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/unitsim/unitframe.h"

#include <optional>
#include <QByteArray>

// Assembles the messages of the bus byte by byte, as a unit's receiver does: bytes
// before a '!' are line noise and skipped; then come the 9-byte header, the length
// byte, the payload and the checksum that makes all bytes of the frame add up to 0.
// A frame with a header no unit knows, or with a wrong checksum, is refused.
class FrameReader {
public:
    enum class Verdict { Accepted, UnknownHeader, WrongChecksum };
    struct Result {
        Verdict verdict;
        UnitFrame frame; // as far as it was received
    };

    static bool isKnownHeader(const QByteArray &header);

    // Takes one byte; returns a result when it completed or refused a frame.
    std::optional<Result> push(char byte);
    // Forgets a half-received frame (the line went quiet in the middle of it).
    void reset();
    bool inFrame() const { return state != State::Hunting; }

private:
    enum class State { Hunting, Header, Length, Payload, Checksum };
    static constexpr int headerSize = 9;

    State state = State::Hunting;
    UnitFrame current;
    int expectedLength = 0;
    quint8 sum = 0;
};
