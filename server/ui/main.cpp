// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/codepage.h"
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
#include "server/bus/qtserialport.h"
#include "server/core/folderlock.h"
#include "server/kiosk/kioskpresses.h"
#include "server/server.h"
#include "server/ui/serveroptions.h"
#include "server/ui/settingspage.h"
#include "server/ui/tform1.h"
#include "server/web/openfiles.h"
#include "server/web/webserver.h"
#include "server/web/websettings.h"

#include <memory>
#include <QCommandLineParser>
#include <QTimer>

namespace {
// Runs the server from the command line to the event loop. Console-only requests are answered
// first; otherwise the application is created, the working folder is chosen and locked, and the
// serial port, the server and the window are built in that order, since the server takes the port
// and the window takes the server. The server is started before the settings page is filled and
// the web pages are opened. A failure of the web pages goes to the standard error and to the
// communication log, and the program carries on.
void reportWebProblem(Server &server, const QString &text) {
    ConsoleStream(stderr) << text << '\n';
    server.commlog.append(toCodepage(text));
}

// The web board and statistics pages, when web.ini or --web gives them a port. A port
// that can't be opened is reported; the calling goes on without the pages.
std::unique_ptr<WebServer> startWebPages(Server &server, const QString &portOption) {
    QString error;
    WebSettings web = WebSettings::read(server.settings.workdir(), error);
    if (!portOption.isEmpty()) {
        // A port on the command line outranks the file, so an error from reading the settings is
        // dropped here and only the option's own error can count below. The other web settings
        // stay as they were read.
        error.clear();
        if (const std::optional<quint16> port = WebSettings::parsePort(portOption, error))
            web.port = *port;
    }
    // No error and no port means that the pages were not asked for, so null is returned without a
    // message. An error skips this return and is reported at the end.
    if (error.isEmpty() && !web.enabled())
        return nullptr;
    if (error.isEmpty()) {
        auto pages = std::make_unique<WebServer>(server);
        KioskPresses *kiosk =
            web.kiosk.enabled() ? &server.startKiosk(web.kiosk, web.ticketPage) : nullptr;
        if (pages->listen(web, error, kiosk)) {
            ConsoleStream(stderr) << "A várótermi tábla címe: http://" << web.address.toString()
                                  << ':' << pages->port() << "/\n";
            if (kiosk)
                ConsoleStream(stderr)
                    << "A kioszk címe: http://" << web.address.toString() << ':' << pages->port()
                    << "/kiosk, nyomtató: "
                    << (web.kiosk.printer ? web.kiosk.printer->text() : QStringLiteral("nincs"))
                    << '\n';
            if (!web.ticketPageError.isEmpty())
                reportWebProblem(server, QStringLiteral("A várótermi tábla QR-kód nélkül fut: ") +
                                             web.ticketPageError);
            return pages;
        }
    }
    // Reached with the error of the settings, of the option or of listen. In the last case the
    // WebServer has already been destroyed with its block.
    reportWebProblem(server, QStringLiteral("A webes oldalak nem indultak el: ") + error);
    return nullptr;
}
} // namespace

int main(int argc, char **argv) {
    // The test is whether there is an exit code, not its value: a command answered with 0 also
    // ends the program here, before any window application exists.
    if (const std::optional<int> answered = ServerOptions::answerOnConsole(argc, argv))
        return *answered;
    catchTerminationSignals();
    raiseOpenFilesLimit();
    GuardedApplication app(argc, argv);
    closeBoxesOnTerminationSignals();
    setProgramName(QStringLiteral("Vorenta"));
    installQtTranslation(app);
    // Ties the windows to the menu entry, for the taskbar icon.
    QApplication::setDesktopFileName(ServerOptions::dataFolderName);
    QApplication::setStyle(new HintStyle);

    QCommandLineParser options;
    ServerOptions::declare(options);
    options.process(app);

    MessageBoxPrompts prompts;
    const std::optional<QString> workdir =
        enterWorkingFolder(options, ServerOptions::dataFolderName, prompts);
    if (!workdir)
        return 1;
    // Before anything reads or writes the folder: a second server there stops here.
    FolderLock folderLock(*workdir);
    // With --start, take is told that the server runs unattended. The lock is a local of main,
    // declared before the server and the window, so it outlives both.
    if (!folderLock.take(prompts, options.isSet(ServerOptions::start)))
        return 3;
    const FirstStart firstStart =
        prepareFirstStart(options, *workdir, ServerOptions::dataFolderName);
    QtSerialPort port;
    Server server(*workdir, prompts, port);
    server.examplesMissing = firstStart.examplesMissing;
    server.unattended = options.isSet(ServerOptions::start);
    TForm1 window(server, programVersionResource);
    if (!firstStart.line.isEmpty())
        server.sayAndNotice(firstStart.line);
    server.start(options.isSet(ServerOptions::newDay));
    window.settingsPage->applySettings();
    // Declared after the server and the window, so it is destroyed before them: the pages hold a
    // reference to the server and must not outlive it.
    const std::unique_ptr<WebServer> webPages =
        startWebPages(server, options.value(ServerOptions::web));
    window.show();
    // When this returns true the event loop is never entered; main returns 0 and its locals are
    // destroyed in reverse order.
    if (closeOnTerminationSignals(&window))
        return 0;
    // Started from the event loop, so that a signal while its error box is open ends
    // the loop the program returns from.
    if (options.isSet(ServerOptions::start))
        QTimer::singleShot(0, &server, [&server] { server.startCommunication(true); });
    return app.exec();
}
