// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/core/lockholder.h"

#include <cerrno>
#include <csignal>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSysInfo>

namespace {
// The program a live process runs, by the file name of its executable; "" when the
// system does not tell (another user's process).
std::optional<QString> programOfProcess(qint64 pid) {
    // Signal 0 only probes the id and sends nothing. A failure other than ESRCH, such as EPERM for
    // another user's process, still means the process exists.
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return std::nullopt;
    QString target = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    // An executable replaced by an update while it runs.
    target.remove(QStringLiteral(" (deleted)"));
    return QFileInfo(target).fileName();
}
} // namespace

LockHost LockHost::thisMachine() {
    return {QSysInfo::machineHostName(), QSysInfo::bootUniqueId(), programOfProcess};
}

LockHolder judgeLockHolder(const QByteArray &contents, const LockHost &host) {
    const QList<QByteArray> lines = contents.split('\n');
    bool numeric = false;
    const qint64 pid = lines.value(0).toLongLong(&numeric);
    // A file cut after the process id and the program has two lines and stops here; an empty first
    // line fails the number conversion.
    if (lines.size() < 3 || !numeric || pid <= 0 || lines.value(2).isEmpty())
        return LockHolder::Unreadable;
    // Judged before the boot and the process id, which mean nothing on another machine.
    if (QString::fromUtf8(lines.value(2)) != host.hostName)
        return LockHolder::OtherMachine;
    const QByteArray boot = lines.value(4);
    // A boot id missing on either side proves nothing, so the process check decides.
    if (!boot.isEmpty() && !host.bootId.isEmpty() && boot != host.bootId)
        return LockHolder::Gone;
    const std::optional<QString> program = host.programOf(pid);
    if (!program)
        return LockHolder::Gone;
    const QString lockProgram = QString::fromUtf8(lines.value(1));
    // A name unknown on either side can't show that the id was reused, so the lock still counts as
    // held.
    if (!program->isEmpty() && !lockProgram.isEmpty() && *program != lockProgram)
        return LockHolder::Gone;
    return LockHolder::Running;
}

LockHolder lockHolder(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return LockHolder::Unreadable;
    return judgeLockHolder(file.read(4096), LockHost::thisMachine());
}
