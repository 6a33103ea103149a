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
// file that could not be copied goes into `failed`.
QStringList copyExamplesIntoFreshFolder(const QString &examples, const QString &workdir,
                                        QStringList &failed);

// The examples folder shipped beside the running program, for `name`
// ("vorenta", "tellamo").
QString installedExamplesFolder(const QString &name);

// Does the copying when the options ask for the user's data folder, and returns a line
// for the program's log saying what was copied from where (empty when nothing was).
QString prepareFirstStart(const QCommandLineParser &options, const QString &workdir,
                          const QString &name);
