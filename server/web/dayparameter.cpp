// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/web/dayparameter.h"

#include <QRegularExpression>

// Tests the shape first, then the calendar: "2025-02-29" passes the pattern but yields an invalid
// QDate, so both tests are needed.
std::optional<QDate> parseDayParameter(const QString &text) {
    static const QRegularExpression shape(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
    if (!shape.match(text).hasMatch())
        return std::nullopt;
    const QDate day = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    return day.isValid() ? std::optional<QDate>(day) : std::nullopt;
}
