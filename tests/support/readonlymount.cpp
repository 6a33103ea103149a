// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/readonlymount.h"

#include <QProcess>

namespace {
bool run(const QStringList &arguments, const QString &program = QStringLiteral("mount")) {
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}
} // namespace

ReadOnlyMounts::~ReadOnlyMounts() {
    unmountAll();
}

bool ReadOnlyMounts::mount(const QString &from, const QString &at) {
    if (!run({QStringLiteral("--bind"), from, at}))
        return false;
    mounts.prepend(at);
    if (run({QStringLiteral("-o"), QStringLiteral("remount,bind,ro"), at, at}))
        return true;
    unmount(at);
    return false;
}

bool ReadOnlyMounts::unmount(const QString &at) {
    if (!mounts.contains(at))
        return false;
    mounts.removeOne(at);
    return run({QStringLiteral("-l"), at}, QStringLiteral("umount"));
}

void ReadOnlyMounts::unmountAll() {
    while (!mounts.isEmpty())
        unmount(mounts.first());
}
