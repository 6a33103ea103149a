// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <optional>
#include <QByteArray>
#include <QString>

// Who holds a lock file, from what the file says: the holder's process id, its program,
// its machine and the boot it ran in (one line each, as QLockFile writes them). A lock
// from an earlier boot, of a process that has ended, or whose process id now belongs to
// another program has no holder any more, whatever the file's folder allows.
enum class LockHolder {
    Running,      // a live process of the same program on this machine, in this boot
    OtherMachine, // written on another machine sharing the folder: taken as running
    Gone,         // nobody: the lock was left behind
    Unreadable,   // the file names no holder (empty, cut or garbage)
};

// The machine a lock is judged on.
struct LockHost {
    QString hostName;
    QByteArray bootId;
    // The program of a live process ("" when it can't be told), nothing when no process
    // has the id.
    std::function<std::optional<QString>(qint64 pid)> programOf;

    // This machine, as it runs now.
    static LockHost thisMachine();
};

LockHolder judgeLockHolder(const QByteArray &contents, const LockHost &host);

// The holder of the lock file at `path` on this machine.
LockHolder lockHolder(const QString &path);
