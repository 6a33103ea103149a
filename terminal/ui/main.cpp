// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/consoleanswers.h"
#include "common/consoletext.h"
#include "common/firststart.h"
#include "common/terminationsignals.h"
#include "common/ui/closeonsignal.h"
#include "common/ui/exactwindowtitle.h"
#include "common/ui/guardedapplication.h"
#include "common/ui/hintstyle.h"
#include "common/ui/messageboxprompts.h"
#include "common/ui/qttranslation.h"
#include "common/workingfolder.h"
#include "terminal/terminal.h"
#include "terminal/ui/tform1.h"

#include <QCommandLineParser>

namespace {
// Starts the program: a command line that can be answered on the console ends there, otherwise the
// window application is set up, the working folder entered, and the terminal and its window built.
// The window must exist before the terminal starts, so that it shows the log lines and panel
// changes of start-up.
const QString dataFolderName = QStringLiteral("tellamo");

void declareOptions(QCommandLineParser &options) {
    options.setApplicationDescription(
        QStringLiteral("Clerk terminal of the customer calling system. It keeps its settings in "
                       "the folder it is started in, unless --workdir or --user-data says "
                       "otherwise."));
    addHelpAndVersionOptions(options);
    addWorkingFolderOptions(options, dataFolderName);
}
} // namespace

int main(int argc, char **argv) {
    QCommandLineParser options;
    declareOptions(options);
    // Decided before the window application is created, since a QCoreApplication needs no display
    // and only one application object may exist at a time.
    if (answeredOnConsole(options, argc, argv)) {
        QCoreApplication console(argc, argv);
        processOnConsole(options, console); // help, version and refusals end here
        return 0;
    }
    catchTerminationSignals();
    GuardedApplication app(argc, argv);
    closeBoxesOnTerminationSignals();
    setProgramName(QStringLiteral("Tellamo"));
    installQtTranslation(app);
    // Ties the windows to the menu entry, for the taskbar icon.
    QApplication::setDesktopFileName(dataFolderName);
    // QApplication takes ownership of the style, so nothing deletes it here.
    QApplication::setStyle(new HintStyle);

    options.process(app);

    MessageBoxPrompts prompts;
    const std::optional<QString> workdir = enterWorkingFolder(options, dataFolderName, prompts);
    if (!workdir)
        return 1;
    const FirstStart firstStart = prepareFirstStart(options, *workdir, dataFolderName);
    // Declared before the window, which keeps a reference to it, so it is destroyed after the
    // window.
    Terminal terminal(*workdir, prompts);
    // Must be set before start, which reads it when ipconfig.dat can't be loaded.
    terminal.examplesMissing = firstStart.examplesMissing;
    TForm1 window(terminal, programVersionResource);
    // Logged before start, so this line stands above the connection's first events.
    if (!firstStart.line.isEmpty()) {
        terminal.log.add(firstStart.line);
        window.showNotice(firstStart.line);
        ConsoleStream(stderr) << firstStart.line << '\n';
    }
    terminal.start();
    window.show();
    if (closeOnTerminationSignals(&window))
        return 0;
    return app.exec();
}
