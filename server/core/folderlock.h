// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLockFile>
#include <QString>

class Prompts;

// One server per working folder: lock files held from start-up until the program ends.
// Two servers on one folder would both poll the bus, print the same numbers twice and
// overwrite each other's history. One lock is in the system's temporary folder, named
// after the folder's identity (its device and inode), so every path and mount of the
// folder meets it, read-only ones too; the other is in the folder itself, for servers on
// other machines sharing it. The locks record the holder's process id, program, machine
// and boot; a lock left behind (by a killed server, before a reboot, or whose process id
// now belongs to another program) or one that names nobody is taken over, or passed by
// where the folder can't be written.
class FolderLock {
public:
    static constexpr const char *fileName = "vorenta.lock";

    explicit FolderLock(const QString &workdir);

    // Takes the lock. When another running server holds it, says so on the standard
    // error, with that server's process id, and in a box unless `unattended`, and
    // returns false.
    bool take(Prompts &prompts, bool unattended = false);

private:
    enum class Outcome { Taken, HeldByServer, NotTaken };
    static Outcome acquire(QLockFile &lock);

    const QString folder;
    QLockFile inFolder;
    QLockFile inTemp;
};
