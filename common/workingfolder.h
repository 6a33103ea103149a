// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <QString>

class Prompts;
class QCommandLineParser;

// Where a program keeps its files. Started by hand it works in the folder it is started
// in. --workdir names another folder; --user-data, which the menu and autostart entries
// pass, means the user's data folder: $XDG_DATA_HOME/<name>, else ~/.local/share/<name>.
void addWorkingFolderOptions(QCommandLineParser &parser, const QString &name);

// The folder the options choose, as an absolute path, without creating it; nothing with
// `error` set when the options contradict each other or name no folder.
std::optional<QString> chosenWorkingFolder(const QCommandLineParser &parser, const QString &name,
                                           QString &error);

// Creates the chosen folder where it is missing and makes it the current directory, so
// that relative paths mean what they mean when the program is started there. Returns the
// folder, or shows the error and returns nothing.
std::optional<QString> enterWorkingFolder(const QCommandLineParser &parser, const QString &name,
                                          Prompts &prompts);
