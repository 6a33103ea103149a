// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the end-to-end tests of the office day share: a clerk's status request, the
// printed tickets in the units' trace, and the history as --report-csv shows it.
#include "systemrun.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTcpSocket>

namespace officeday {

struct Status {
    QByteArray next; // the next ticket of the counter's queue, "---" for none
    int waiting = -1;
};

// "RS" for the counter; waiting is -1 without a reply.
inline Status status(QTcpSocket &clerk, int counter) {
    const QByteArray reply =
        systemrun::exchange(clerk, "RS" + QByteArray::number(counter), 9, 3000);
    if (reply.size() != 9 || !reply.startsWith("ST"))
        return {};
    return {reply.mid(3, 3).trimmed(), reply.mid(6, 3).trimmed().toInt()};
}

// How many times the units printed this ticket number.
inline int timesPrinted(const QString &trace, int ticket) {
    const QRegularExpression printed(QStringLiteral("printed ticket +%1 button").arg(ticket));
    int count = 0;
    for (auto it = printed.globalMatch(trace); it.hasNext(); it.next())
        ++count;
    return count;
}

// The dates on the tickets the units printed, in their order. The units print a ticket's
// picture after its "printed" line: a date may come in a later read of their output.
inline QStringList printedDates(const QString &trace) {
    static const QRegularExpression ticketDate(R"(\|\s+(\d{4}-\d\d-\d\d)\s+\d\d:\d\d\s+\|)");
    QStringList dates;
    for (auto it = ticketDate.globalMatch(trace); it.hasNext();)
        dates << it.next().captured(1);
    return dates;
}

// The ticket numbers of today's events of this kind in the history, in order, read by
// the real program's --report-csv; {"failed"} when it fails.
inline QStringList historyTickets(const QString &folder, const QByteArray &kind) {
    QProcess report;
    report.setWorkingDirectory(folder);
    report.start(VORENTA_EXECUTABLE, {"--report-csv"});
    if (!report.waitForFinished(20000) || report.exitCode() != 0)
        return {"failed"};
    QStringList tickets;
    for (const QByteArray &line : report.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.split(',');
        if (fields.size() > 3 && fields[1] == kind)
            tickets << QString::fromLatin1(fields[2]);
    }
    return tickets;
}

// Runs a system command (mount, umount); true when it succeeded.
inline bool run(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// Mounts `from` again at `at`, read-only: root writes through file modes, so a folder is
// made read-only by a mount. False, with nothing left mounted, when it can't be done.
inline bool bindReadOnly(const QString &from, const QString &at) {
    if (!run("mount", {"--bind", from, at}))
        return false;
    if (run("mount", {"-o", "remount,bind,ro", at, at}))
        return true;
    run("umount", {at});
    return false;
}

} // namespace officeday
