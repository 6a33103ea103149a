#include "common/ui/closeonsignal.h"
#include "common/ui/exactwindowtitle.h"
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

int main(int argc, char **argv) {
    GuardedApplication app(argc, argv);
    setProgramName(QStringLiteral("Vorenta"));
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
    closeOnTerminationSignals(&window);
    window.show();
    if (options.isSet(startOption))
        window.Communikciinddtsa1->trigger();
    return app.exec();
}
