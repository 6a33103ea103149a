// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFile>
#include <QString>

// PROMDATA.PRO while a build writes it. The pages go to a file beside it that replaces
// it only when the build completes, so a failing build leaves the previous image as it
// was. QSaveFile would do the same but forces every page to the disk before the rename,
// which makes a build many times slower than copying its samples; the image can always
// be built again from its WAV files.
class PromDataFile {
public:
    explicit PromDataFile(const QString &path);
    // Removes the unfinished file unless the image was put in place.
    ~PromDataFile();

    bool open();
    bool write(const char *bytes, qint64 length);
    // Puts the written image in place of PROMDATA.PRO.
    bool commit();
    // The operator's message for the failure of the last step.
    const QString &error() const { return message; }

private:
    bool fail(const QString &text);

    QString path;
    QFile file;
    bool committed = false;
    QString message;
};
