// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/terminals/terminalliveness.h"

#include "server/core/texttables.h"

// Turns the terminals' polls into the mark beside each counter's name: a poll sets the mark and
// refills the countdown, and 20 status ticks without another one blank it.
TerminalLiveness::TerminalLiveness(TextTables &texts) : texts(texts) {}

void TerminalLiveness::reload() {
    counts.fill(reloadTicks);
}

void TerminalLiveness::markAlive(int n) {
    texts.setLivenessMark(n, QByteArrayLiteral("A"));
    counts[n] = reloadTicks;
}

void TerminalLiveness::countDown() {
    for (int n = 0; n < counterCount; ++n) {
        // A lapsed counter stays at 0; counting on would wrap the unsigned value to 255.
        if (counts[n] == 0)
            continue;
        if (--counts[n] == 0)
            texts.setLivenessMark(n, QByteArrayLiteral(" "));
    }
}
