// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <QByteArray>
#include <QString>

// The number a masked edit holds: only its digits count (untyped positions and any
// other character are dropped). A field must be filled to exactly `width` digits;
// otherwise it holds no number and nothing is returned.
std::optional<QByteArray> maskedDigits(const QString &text, int width);
