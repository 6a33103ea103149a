// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/readonlymount.h"

#include <QProcess>

namespace {
// A program that can't be started, runs past 10 seconds, crashes or exits with another code than 0
// all give false.
bool run(const QStringList &arguments, const QString &program = QStringLiteral("mount")) {
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}
} // namespace

bool bindReadOnly(const QString &from, const QString &at) {
    if (!run({QStringLiteral("--bind"), from, at}))
        return false;
    // Read-only is set in a second step, by remounting the bind just made.
    if (run({QStringLiteral("-o"), QStringLiteral("remount,bind,ro"), at, at}))
        return true;
    // The bind of the first step is still there and writable, so it is taken away before reporting
    // failure.
    run({at}, QStringLiteral("umount"));
    return false;
}

ReadOnlyMounts::~ReadOnlyMounts() {
    unmountAll();
}

bool ReadOnlyMounts::mount(const QString &from, const QString &at) {
    if (!bindReadOnly(from, at))
        return false;
    mounts.prepend(at);
    return true;
}

bool ReadOnlyMounts::unmount(const QString &at) {
    if (!mounts.contains(at))
        return false;
    // Forgotten before umount runs and whatever its result, so the loop in unmountAll() ends even
    // when an unmount fails.
    mounts.removeOne(at);
    return run({QStringLiteral("-l"), at}, QStringLiteral("umount"));
}

void ReadOnlyMounts::unmountAll() {
    while (!mounts.isEmpty())
        unmount(mounts.first());
}
