// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// Mounts `from` again at `at`, read-only (the same path makes a folder read-only where it
// is). False, with nothing left mounted, when it can't be done: not root, or a container
// without the right.
bool bindReadOnly(const QString &from, const QString &at);

// Folders made read-only for a while, for tests of a server that can't write its folder.
// Root writes through file modes, so only a mount can refuse it: a bind mount of the
// folder (over itself, or at another path) remounted read-only. Every mount still made
// is undone when the object goes.
class ReadOnlyMounts {
public:
    ReadOnlyMounts() = default;
    ~ReadOnlyMounts();
    ReadOnlyMounts(const ReadOnlyMounts &) = delete;
    ReadOnlyMounts &operator=(const ReadOnlyMounts &) = delete;

    // bindReadOnly(), undone later by unmount() or unmountAll().
    bool mount(const QString &from, const QString &at);
    // Makes `at` writable again. Lazily: a program that still has files open on the mount
    // keeps them, and the path shows the writable folder at once.
    bool unmount(const QString &at);
    void unmountAll();

private:
    // Newest first, the order they are undone in.
    QStringList mounts;
};
