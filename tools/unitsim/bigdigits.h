// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// The ticket number as the printer prints it, in large characters: five rows of '#'
// blocks, one glyph per character (digits, '?', '-'; anything else as a gap).
QStringList bigDigits(const QString &text);
