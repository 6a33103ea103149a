// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

class QCommandLineParser;
class QCoreApplication;

// Help, version and error texts of the command line go to the console and need no
// window system, so that `Vorenta --help` works over SSH or before a desktop runs.

// Adds --version, which prints the version of the packages made from this tree.
void addPackageVersionOption(QCommandLineParser &parser);
// Adds --help and --version.
void addHelpAndVersionOptions(QCommandLineParser &parser);

// True when the command line, read with the options declared in `parser`, asks only for
// something answered on the console: help, the version, one of `consoleOptions`, or a
// command line the parser refuses (the refusal is printed there).
bool answeredOnConsole(QCommandLineParser &parser, int argc, char **argv,
                       const QStringList &consoleOptions = {});

// QCommandLineParser::process for the console: help, the version and a refused command
// line are printed in the console's character set and end the program as process() does;
// anything else (--help-all among it) is left to process().
void processOnConsole(QCommandLineParser &parser, const QCoreApplication &app);
