// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/consoleanswers.h"

#include "common/consoletext.h"

#include <cstdlib>
#include <QCommandLineParser>
#include <QCoreApplication>

void addPackageVersionOption(QCommandLineParser &parser) {
    // Sets the version that processOnConsole() prints.
    QCoreApplication::setApplicationVersion(QStringLiteral(CALLING_PACKAGE_VERSION));
    parser.addVersionOption();
}

void addHelpAndVersionOptions(QCommandLineParser &parser) {
    parser.addHelpOption();
    addPackageVersionOption(parser);
}

bool answeredOnConsole(QCommandLineParser &parser, int argc, char **argv,
                       const QStringList &consoleOptions) {
    QStringList arguments;
    // Built from argv, so no application object has to exist yet.
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    // parse() only reports a refusal, where process() would end the program.
    if (!parser.parse(arguments))
        return true;
    for (const QString &name : consoleOptions + QStringList{"help", "help-all", "version"}) {
        if (parser.isSet(name))
            return true;
    }
    return false;
}

void processOnConsole(QCommandLineParser &parser, const QCoreApplication &app) {
    // Parsed here first, because process() would print the refusal, help or version itself.
    if (!parser.parse(app.arguments())) {
        ConsoleStream(stderr) << QCoreApplication::applicationName() << ": " << parser.errorText()
                              << '\n';
        std::exit(EXIT_FAILURE);
    }
    // Help is tested before the version, so a command line with both prints only the help.
    if (parser.isSet(QStringLiteral("help"))) {
        ConsoleStream(stdout) << parser.helpText();
        std::exit(EXIT_SUCCESS);
    }
    if (parser.isSet(QStringLiteral("version"))) {
        ConsoleStream(stdout) << QCoreApplication::applicationName() << ' '
                              << QCoreApplication::applicationVersion() << '\n';
        std::exit(EXIT_SUCCESS);
    }
    // Reached only with an accepted command line without help or version; process() parses it
    // again and handles what remains.
    parser.process(app);
}
