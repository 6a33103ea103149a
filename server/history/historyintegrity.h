// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QString>

// The start-up check of the history file (a quick integrity check, linear in its size).
// A damaged file is moved aside with its -wal and -shm under a dated name, a new file
// is started, and every row that can still be read is copied into it, so today's queues
// come back as far as the damage allows.
struct HistoryDamage {
    bool found = false;
    // What the check said.
    QString detail;
    // Where the damaged file went (empty when it could not be moved).
    QString movedTo;
    // The events kept in the new file.
    int keptEvents = 0;
    // Why it could not be moved or copied, if so.
    QString error;
};

HistoryDamage checkHistoryFile(const QString &path, const QDateTime &now);

// Says whether the file at `path` passes the integrity check; `detail` tells what is
// wrong. A file that can't be opened at all is not called damaged here.
bool historyFileIntact(const QString &path, bool readOnly, QString &detail);
