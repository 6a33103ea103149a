// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// How the web pages name a counter: "3. pult" for counter index 2.
inline QString counterLabel(int counterIndex) {
    return QStringLiteral("%1. pult").arg(counterIndex + 1);
}
