// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/web/announcementsamples.h"

#include "server/voice/voicesamplelist.h"

#include <algorithm>
#include <QFile>

namespace {
// Picks the sample paths for an announcement, the published grid first and the list file second.
// Any thread may store or ask for them, so one mutex guards both stored values.
bool namesAnyFile(const QStringList &paths) {
    return std::any_of(paths.cbegin(), paths.cend(),
                       [](const QString &path) { return !path.isEmpty(); });
}
} // namespace

void AnnouncementSamples::useListFile(const QString &path) {
    const std::lock_guard lock(mutex);
    listFile = path;
}

void AnnouncementSamples::publishGrid(const QStringList &paths) {
    const std::lock_guard lock(mutex);
    grid = paths;
}

QStringList AnnouncementSamples::paths() const {
    QStringList gridPaths;
    QString listFilePath;
    {
        // Only the copying is locked, so reading the file below never holds up a thread that
        // publishes the grid.
        const std::lock_guard lock(mutex);
        gridPaths = grid;
        listFilePath = listFile;
    }
    if (namesAnyFile(gridPaths))
        return gridPaths;
    QFile file(listFilePath);
    if (listFilePath.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    const QStringList listed = VoiceSampleList::wavPathsOf(file.read(maxListFileBytes));
    // A list of nothing but empty paths becomes an empty result, so callers can simply test
    // isEmpty().
    return namesAnyFile(listed) ? listed : QStringList();
}
