#include "common/terminationsignals.h"
#include "common/ui/closeonsignal.h"
#include "common/ui/guardedapplication.h"
#include "common/ui/hintstyle.h"
#include "common/ui/messageboxprompts.h"
#include "server/bus/qtserialport.h"
#include "server/server.h"
#include "server/ui/settingspage.h"
#include "server/ui/tform1.h"

#include <QAction>
#include <QCommandLineParser>
#include <QDir>
#include <QTimer>

int main(int argc, char **argv) {
    catchTerminationSignals();
    GuardedApplication app(argc, argv);
    closeBoxesOnTerminationSignals();
    QApplication::setApplicationName(QStringLiteral("Vorenta"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vorenta"));
    QApplication::setStyle(new HintStyle);

    QCommandLineParser options;
    options.setApplicationDescription(
        QStringLiteral("Central server of the customer calling system. It works in the "
                       "folder it is started in."));
    options.addHelpOption();
    const QCommandLineOption startOption(
        QStringLiteral("start"),
        QStringLiteral("Start the communication right after start-up, as if the operator had "
                       "chosen \"Kommunikáció inddítása\" (for unattended installations that "
                       "must resume after a power cut)."));
    options.addOption(startOption);
    options.process(app);

    MessageBoxPrompts prompts;
    QtSerialPort port;
    Server server(QDir::currentPath(), prompts, port);
    TForm1 window(server, programVersionResource);
    server.start();
    window.settingsPage->applySettings();
    window.show();
    if (closeOnTerminationSignals(&window))
        return 0;
    // Started from the event loop, so that a signal while its error box is open ends
    // the loop the program returns from.
    if (options.isSet(startOption))
        QTimer::singleShot(0, window.Communikciinddtsa1, &QAction::trigger);
    return app.exec();
}
