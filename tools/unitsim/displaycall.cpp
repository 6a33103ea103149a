// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/unitsim/displaycall.h"

// Cuts a call payload into fields at fixed offsets, refusing fewer than five bytes.
std::optional<DisplayCall> DisplayCall::fromPayload(const QByteArray &payload) {
    if (payload.size() < 5)
        return std::nullopt;
    DisplayCall call;
    call.ticket = payload.left(3);
    call.counter = payload.mid(3, 1);
    call.volume = static_cast<quint8>(payload.at(4));
    const QByteArray codes = payload.mid(5);
    const qsizetype end = codes.indexOf('\xFF');
    // The 0xFF stays in the stored codes; without one, everything after the volume is kept.
    call.voiceCodes = end < 0 ? codes : codes.left(end + 1);
    return call;
}
