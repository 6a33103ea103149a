// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <QCommandLineOption>

class QCommandLineParser;

// The server's command line: the options of the window, and the commands answered on
// the console without any window system (help, version, the history reports).
namespace ServerOptions {
// The name of the server's folder under the user's data folder (--user-data).
extern const QString dataFolderName;
extern const QCommandLineOption start;
extern const QCommandLineOption web;
extern const QCommandLineOption newDay;

// Declares every option of the server, for the window and for --help alike.
void declare(QCommandLineParser &parser);

// When the command line asks only for a console answer, gives it without creating a
// window application and returns the exit code; otherwise nothing, and the caller starts
// the window.
std::optional<int> answerOnConsole(int argc, char **argv);
} // namespace ServerOptions
