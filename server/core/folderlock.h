#pragma once

#include <QLockFile>
#include <QString>

class Prompts;

// One server per working folder: a lock file in the folder, held from start-up until
// the program ends. Two servers on one folder would both poll the bus, print the same
// numbers twice and overwrite each other's history. The lock records the holder's
// process id; a lock left behind by a killed server is taken over. A folder that can't
// be written (a read-only share) is locked through a file named after the folder in the
// system's temporary folder instead, so the rule holds there too.
class FolderLock {
public:
    static constexpr const char *fileName = "vorenta.lock";

    explicit FolderLock(const QString &workdir);

    // Takes the lock. When another running server holds it, says so in a box and on the
    // standard error, with that server's process id, and returns false.
    bool take(Prompts &prompts);

private:
    const QString folder;
    QLockFile inFolder;
    QLockFile inTemp;
};
