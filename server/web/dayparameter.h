// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <QDate>
#include <QString>

// The `date` parameter of the statistics pages: exactly YYYY-MM-DD and a real day, or
// nothing ("2026-12-16junk", "2026-2-3" and "2026-02-30" are not days).
std::optional<QDate> parseDayParameter(const QString &text);
