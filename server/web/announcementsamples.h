// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <mutex>
#include <QString>
#include <QStringList>

// Where the board's announcements take their samples from, on the web threads: the WAV
// paths of the operator's sample list as last published from its grid. The grid is
// empty at every start until the operator loads a list; while it names no file, the
// list file that web.ini names is read instead (at each announcement, so an edit of the
// file counts at once), so that a TV speaks after a restart too.
class AnnouncementSamples {
public:
    // The list file for an empty grid (empty: none). Set before the pages start.
    void useListFile(const QString &path);
    // The grid's WAV path of each sample number, from any thread.
    void publishGrid(const QStringList &paths);
    // The paths to speak from: the grid's when it names any file, else the list file's;
    // none when neither names a file.
    QStringList paths() const;

    // A list file is 264 short lines; more than this is not read.
    static constexpr qint64 maxListFileBytes = 1024 * 1024;

private:
    mutable std::mutex mutex;
    QStringList grid;
    QString listFile;
};
