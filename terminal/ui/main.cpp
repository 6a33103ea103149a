#include "common/terminationsignals.h"
#include "common/ui/closeonsignal.h"
#include "common/ui/guardedapplication.h"
#include "common/ui/hintstyle.h"
#include "common/ui/messageboxprompts.h"
#include "terminal/terminal.h"
#include "terminal/ui/tform1.h"

#include <QDir>

int main(int argc, char **argv) {
    catchTerminationSignals();
    GuardedApplication app(argc, argv);
    closeBoxesOnTerminationSignals();
    QApplication::setApplicationName(QStringLiteral("Tellamo"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tellamo"));
    QApplication::setStyle(new HintStyle);

    MessageBoxPrompts prompts;
    Terminal terminal(QDir::currentPath(), prompts);
    TForm1 window(terminal, programVersionResource);
    terminal.start();
    window.show();
    if (closeOnTerminationSignals(&window))
        return 0;
    return app.exec();
}
