// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The two kinds of unit on the bus; each kind has its own voice memory.
enum class UnitKind { Display, Printer };

inline QString unitKindName(UnitKind kind) {
    return kind == UnitKind::Display ? QStringLiteral("display") : QStringLiteral("printer");
}
