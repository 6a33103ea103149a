// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <QString>

class TextTables;

// The names people see in reports and on the web pages, decoded and trimmed: each
// service's first button text, each counter's name and the office's first header line.
// A plain value, so a copy can be handed to another thread while the operator edits
// the text tables.
struct OfficeNames {
    std::array<QString, 8> services;
    std::array<QString, 8> counters;
    QString office;

    static OfficeNames from(const TextTables &texts);

    // "2. Befizetés", or "2" when the button has no text.
    QString serviceLabel(int index) const;
    // "3. Pénztár", or "3. pult" when the counter has no name.
    QString counterLabel(int index) const;
};
