// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/terminallog.h"

// Adds one line and drops at most one, which keeps the list within maxLines.
void TerminalLog::add(const QString &line) {
    logLines.append(line);
    if (logLines.size() > maxLines)
        logLines.removeFirst();
    emit changed();
}
