#include "common/ui/closeonsignal.h"
#include "common/ui/guardedapplication.h"
#include "common/ui/hintstyle.h"
#include "common/ui/messageboxprompts.h"
#include "common/workingfolder.h"
#include "server/bus/qtserialport.h"
#include "server/server.h"
#include "server/ui/settingspage.h"
#include "server/ui/tform1.h"

#include <QAction>
#include <QCommandLineParser>

int main(int argc, char **argv) {
    GuardedApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vorenta"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vorenta"));
    // Ties the windows to the menu entry, for the taskbar icon.
    QApplication::setDesktopFileName(QStringLiteral("vorenta"));
    QApplication::setStyle(new HintStyle);

    QCommandLineParser options;
    options.setApplicationDescription(
        QStringLiteral("Central server of the customer calling system. It works in the "
                       "folder it is started in, unless --workdir or --user-data says otherwise."));
    options.addHelpOption();
    addWorkingFolderOptions(options, QStringLiteral("vorenta"));
    const QCommandLineOption startOption(
        QStringLiteral("start"),
        QStringLiteral("Start the communication right after start-up, as if the operator had "
                       "chosen \"Kommunikáció inddítása\" (for unattended installations that "
                       "must resume after a power cut)."));
    options.addOption(startOption);
    options.process(app);

    MessageBoxPrompts prompts;
    const std::optional<QString> workdir =
        enterWorkingFolder(options, QStringLiteral("vorenta"), prompts);
    if (!workdir)
        return 1;
    QtSerialPort port;
    Server server(*workdir, prompts, port);
    TForm1 window(server, programVersionResource);
    server.start();
    window.settingsPage->applySettings();
    closeOnTerminationSignals(&window);
    window.show();
    if (options.isSet(startOption))
        window.Communikciinddtsa1->trigger();
    return app.exec();
}
