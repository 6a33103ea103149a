// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// What the operator has typed and chosen on the test page, as the controls hold it.
struct TestPanelEntries {
    // Each masked edit takes exactly this many digits.
    static constexpr int clientDigits = 3;
    static constexpr int clerkDigits = 1;
    static constexpr int waitingDigits = 2;
    static constexpr int voiceCellCount = 32;

    QString client;         // "Klienszám:"
    QString clerk;          // "Ügyintéző:"
    QString waiting;        // "Várakozók száma:"
    QStringList voiceCells; // "Hangadat:", left to right
    int button = 0;         // "Nyomógomb": 0 for "1" to 7 for "8"
};
