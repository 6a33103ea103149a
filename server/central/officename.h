// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// An office's name in the city is data, shown in reports and pages: it holds no
// character that is not shown but acts (a line break, an escape, a mark that turns text
// around), which could forge a line of a report or drive the terminal it is printed on.
namespace officename {

// Whether `text` holds such a character.
bool hasControlCharacter(const QString &text);
// `text` with each such character shown as '?', for a name read from the centre that
// was stored before the centre refused them.
QString shown(const QString &text);

} // namespace officename
