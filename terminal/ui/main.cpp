#include "common/ui/closeonsignal.h"
#include "common/ui/exactwindowtitle.h"
#include "common/ui/guardedapplication.h"
#include "common/ui/hintstyle.h"
#include "common/ui/messageboxprompts.h"
#include "terminal/terminal.h"
#include "terminal/ui/tform1.h"

#include <QDir>

int main(int argc, char **argv) {
    GuardedApplication app(argc, argv);
    setProgramName(QStringLiteral("Tellamo"));
    QApplication::setStyle(new HintStyle);

    MessageBoxPrompts prompts;
    Terminal terminal(QDir::currentPath(), prompts);
    TForm1 window(terminal, programVersionResource);
    terminal.start();
    closeOnTerminationSignals(&window);
    window.show();
    return app.exec();
}
