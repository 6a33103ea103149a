// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/core/commlog.h"

#include "common/prompts.h"
#include "common/textfile.h"
#include "server/core/serversettings.h"

// Keeps the lines in a list and signals each change after making it, so a view can mirror the list
// by following the signals in order. append() enforces the hard limit, while trimOne() works down
// to the lower one.
CommLog::CommLog(const ServerSettings &settings, Prompts &prompts, QObject *parent)
    : QObject(parent), settings(settings), prompts(prompts) {}

void CommLog::append(const QByteArray &line) {
    // With 1100 lines kept, firstLineRemoved comes before lineAppended, so the count never passes
    // 1100.
    if (entries.size() >= lineLimit) {
        entries.removeFirst();
        Q_EMIT firstLineRemoved();
    }
    entries.append(line);
    Q_EMIT lineAppended(line);
}

void CommLog::trimOne() {
    if (entries.size() <= maximumLines)
        return;
    entries.removeFirst();
    Q_EMIT firstLineRemoved();
}

bool CommLog::save() {
    const QString path = settings.filePath(QStringLiteral("COMM.log"));
    if (writeWholeFile(path, joinLines(entries)))
        return true;
    prompts.error(QStringLiteral("Cannot create file %1.").arg(path));
    return false;
}
