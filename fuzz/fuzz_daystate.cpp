// SPDX-License-Identifier: GPL-3.0-or-later
// The day state history-day.txt as a start reads it, and the replay of the events it
// holds: whatever a damaged or hand-edited file says, the day is worked out without a
// crash, and what is read writes back to the same events.
#include "server/history/dayreplay.h"
#include "server/history/daystate.h"

#include <cstdlib>
#include <QByteArray>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<DayState> state = DayState::fromText(text);
    if (!state)
        return 0;
    const DayReplay replay = DayReplay::of(state->events);
    (void)replay.queuesToResume();
    const std::optional<DayState> again = DayState::fromText(state->toText());
    if (!again || again->events.size() != state->events.size())
        std::abort();
    return 0;
}
