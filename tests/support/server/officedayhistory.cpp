// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/server/officedayhistory.h"

#include "common/codepage.h"
#include "server/core/commlog.h"
#include "server/core/serversettings.h"
#include "server/history/tickethistory.h"
#include "support/scriptedprompts.h"

#include <QDir>
#include <QProcess>

namespace {
// The demo's service and counter names, as the demo's folder gets them.
bool writeDemoTexts(const QString &folder) {
    QProcess prepare;
    prepare.start(QStringLiteral("bash"),
                  {QStringLiteral(SOURCE_DIR "/scripts/prepare-demo.sh"), folder});
    return prepare.waitForFinished(30000) && prepare.exitStatus() == QProcess::NormalExit &&
           prepare.exitCode() == 0;
}
} // namespace

QString OfficeDayHistory::write(const QString &folder, bool withTexts) {
    if (withTexts && !writeDemoTexts(folder))
        return QStringLiteral("scripts/prepare-demo.sh failed");
    ServerSettings settings(folder);
    ScriptedPrompts prompts;
    CommLog log(settings, prompts);
    QDateTime now;
    TicketHistory history(folder, log);
    // The history reads `now` through this reference, so each change of `now` moves its time and
    // no real time enters the file.
    history.clock = [&now] {
        return now;
    };
    // The time is set on the left of each comma below and the event recorded on the right, an
    // order the comma operator guarantees.
    const auto at = [&now](const char *time) {
        now = QDateTime(day, QTime::fromString(QString::fromLatin1(time), "HH:mm:ss"));
    };
    // Set by hand, since at() only gives times on `day`.
    now = QDateTime(firstDay, QTime(16, 0));
    history.beginRun();
    history.recordIssued(1, 0, 0, true);
    history.endRun();

    at("08:00:00"), history.beginRun();
    // Services and counters are numbered from 0 in these calls: the 1 in recordIssued(5, 1, 0,
    // true) is service 2, and the 2 in recordCalled(5, 2, 1) is counter 3.
    at("09:00:00"), history.recordIssued(1, 0, 0, true);
    at("09:01:00"), history.recordTaken(1, 0, 2);
    at("09:01:10"), history.recordAnnounced(1, 0, true, 1);
    at("09:01:30"), history.recordAnnounced(1, 0, true, 0);
    at("09:10:00"), history.recordIssued(2, 0, 0, true);
    at("09:12:00"), history.recordTaken(2, 0, 2);
    // The false means the call did not reach the displays, so the wait of ticket 2 runs on to the
    // true at 09:12:15.
    at("09:12:05"), history.recordAnnounced(2, 0, false, 1);
    at("09:12:15"), history.recordAnnounced(2, 0, true, 0);
    at("09:20:00"), history.recordIssued(3, 0, 0, true);
    at("09:23:00"), history.recordTaken(3, 0, 2);
    at("09:23:05"), history.recordAnnounced(3, 0, false, 1);
    at("09:23:15"), history.recordAnnounced(3, 0, false, 0);
    at("09:30:00"), history.recordIssued(5, 1, 0, true);
    // The last argument, false, makes this the ticket that was issued but not printed.
    at("09:40:00"), history.recordIssued(6, 1, 1, false);
    at("09:45:00"), history.recordTaken(6, 1, 2);
    at("09:45:10"), history.recordAnnounced(6, 1, true, 1);
    at("09:45:30"), history.recordDeleted(6, 1);
    at("09:50:00"), history.recordCalled(5, 2, 1);
    at("09:50:10"), history.recordAnnounced(5, 2, true, 0);
    at("09:51:00"), history.recordRepeated(5, 2, 1);
    at("09:51:05"), history.recordAnnounced(5, 2, true, 0);
    at("10:05:00"), history.recordIssued(4, 0, 0, true);
    at("10:09:00"), history.recordTaken(4, 0, 1);
    at("10:09:20"), history.recordAnnounced(4, 0, true, 0);
    at("11:00:00"), history.recordIssued(7, 1, 0, true);
    at("11:02:00"), history.recordTaken(7, 1, 1);
    // Deliberately earlier than the take at 11:02:00. This step back makes the history log the one
    // line that is filtered out below.
    at("10:59:00"), history.recordAnnounced(7, 1, true, 0);
    at("11:10:00"), history.recordCalled(42, 2, 1);
    at("11:10:05"), history.recordAnnounced(42, 2, true, 0);
    at("11:20:00"), history.recordCalled(5, 1, 1);
    at("11:20:05"), history.recordAnnounced(5, 1, true, 0);
    at("11:30:00"), history.endRun();

    at("12:00:00"), history.beginRun();
    // Number 1 comes a second time on the same day, so a ticket is told apart by its run as well.
    // No endRun() follows, which leaves this run open.
    at("12:00:10"), history.recordIssued(1, 0, 0, true);
    // The step back of the clock is reported; anything else in the log is a failure.
    QByteArrayList failures;
    // The log holds code page bytes, so the expected prefix is converted before it is compared.
    for (const QByteArray &line : log.lines())
        if (!line.startsWith(toCodepage("JEGYTÖRTÉNET: az óra")))
            failures.append(line);
    // With no other log lines the join is empty, which is the success value callers test for.
    return fromCodepage(failures.join('\n'));
}
