#include "common/ui/closeonsignal.h"
#include "common/ui/guardedapplication.h"
#include "common/ui/hintstyle.h"
#include "common/ui/messageboxprompts.h"
#include "server/bus/qtserialport.h"
#include "server/server.h"
#include "server/ui/settingspage.h"
#include "server/ui/tform1.h"

#include <QDir>

int main(int argc, char **argv) {
    GuardedApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vorenta"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vorenta"));
    QApplication::setStyle(new HintStyle);

    MessageBoxPrompts prompts;
    QtSerialPort port;
    Server server(QDir::currentPath(), prompts, port);
    TForm1 window(server, programVersionResource);
    server.start();
    window.settingsPage->applySettings();
    closeOnTerminationSignals(&window);
    window.show();
    return app.exec();
}
