// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

class QCommandLineParser;

// The first start from the menu: an installed program started with --user-data on a
// data folder that holds none of the example files gets them copied in from
// <prefix>/share/<name>/examples, so that it works at once. A folder that holds any of
// them is the office's own and is left alone.

// Copies every file of `examples` into `workdir` when `workdir` holds none of them yet.
// Never overwrites. Returns the names of the files copied (empty when nothing was); a
// file that could not be copied goes into `failed` as its name and the reason in
// brackets.
QStringList copyExamplesIntoFreshFolder(const QString &examples, const QString &workdir,
                                        QStringList &failed);

// The examples folder shipped beside the running program, for `name`
// ("vorenta", "tellamo").
QString installedExamplesFolder(const QString &name);

struct FirstStart {
    // One line for the program's log and notice saying what was copied from where, and
    // what could not be copied and why (empty when nothing was tried).
    QString line;
    // Some examples could not be copied: the line says so, and the files they would have
    // been need no message of their own.
    bool examplesMissing = false;
};

// Does the copying when the options ask for the user's data folder.
FirstStart prepareFirstStart(const QCommandLineParser &options, const QString &workdir,
                             const QString &name);
