// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <QtGlobal>

class TextTables;

// Which counters have a terminal polling: a countdown per counter in status ticks and
// the mark beside its name, "A" while it polls and a single space once it has lapsed.
class TerminalLiveness {
public:
    explicit TerminalLiveness(TextTables &texts);

    static constexpr int counterCount = 8;
    static constexpr quint8 reloadTicks = 20;

    // Communication starts: every counter gets a full countdown (the marks stay).
    void reload();
    // A status request of counter n (0 to 7).
    void markAlive(int n);
    // One status tick: counts every running countdown down; a counter whose countdown
    // runs out gets a blank mark.
    void countDown();

    quint8 alivecount(int n) const { return counts[n]; }

private:
    TextTables &texts;
    std::array<quint8, counterCount> counts{};
};
