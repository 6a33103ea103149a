#include "common/terminationsignals.h"
#include "common/ui/closeonsignal.h"
#include "common/ui/exactwindowtitle.h"
#include "common/ui/guardedapplication.h"
#include "common/ui/hintstyle.h"
#include "common/ui/messageboxprompts.h"
#include "common/workingfolder.h"
#include "terminal/terminal.h"
#include "terminal/ui/tform1.h"

#include <QCommandLineParser>

int main(int argc, char **argv) {
    catchTerminationSignals();
    GuardedApplication app(argc, argv);
    closeBoxesOnTerminationSignals();
    setProgramName(QStringLiteral("Tellamo"));
    // Ties the windows to the menu entry, for the taskbar icon.
    QApplication::setDesktopFileName(QStringLiteral("tellamo"));
    QApplication::setStyle(new HintStyle);

    QCommandLineParser options;
    options.setApplicationDescription(
        QStringLiteral("Clerk terminal of the customer calling system. It keeps its settings in "
                       "the folder it is started in, unless --workdir or --user-data says "
                       "otherwise."));
    options.addHelpOption();
    addWorkingFolderOptions(options, QStringLiteral("tellamo"));
    options.process(app);

    MessageBoxPrompts prompts;
    const std::optional<QString> workdir =
        enterWorkingFolder(options, QStringLiteral("tellamo"), prompts);
    if (!workdir)
        return 1;
    Terminal terminal(*workdir, prompts);
    TForm1 window(terminal, programVersionResource);
    terminal.start();
    window.show();
    if (closeOnTerminationSignals(&window))
        return 0;
    return app.exec();
}
