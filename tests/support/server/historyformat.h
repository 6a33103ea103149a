// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Sets the format a history file says it has, as another program (a newer server) would;
// false when the file can't be opened or written.
bool setHistoryFormat(const QString &path, int format);
