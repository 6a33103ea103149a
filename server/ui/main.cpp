#include "common/codepage.h"
#include "common/terminationsignals.h"
#include "common/ui/closeonsignal.h"
#include "common/ui/exactwindowtitle.h"
#include "common/ui/guardedapplication.h"
#include "common/ui/hintstyle.h"
#include "common/ui/messageboxprompts.h"
#include "common/workingfolder.h"
#include "server/bus/qtserialport.h"
#include "server/core/folderlock.h"
#include "server/history/reportcommand.h"
#include "server/server.h"
#include "server/ui/settingspage.h"
#include "server/ui/tform1.h"
#include "server/web/openfiles.h"
#include "server/web/webserver.h"
#include "server/web/websettings.h"

#include <cstring>
#include <memory>
#include <QAction>
#include <QCommandLineParser>
#include <QTextStream>
#include <QTimer>

namespace {
// The name of the server's folder under the user's data folder.
const QString programFolderName = QStringLiteral("vorenta");

const QCommandLineOption reportOption(
    QStringLiteral("report"),
    QStringLiteral("Print the figures of one day from the ticket history in this folder "
                   "(today, or the date given as YYYY-MM-DD) and exit."));
const QCommandLineOption reportCsvOption(
    QStringLiteral("report-csv"),
    QStringLiteral("Write the events of one day from the ticket history as CSV to the "
                   "standard output and exit."));

// The reports need no window, so they run before (and without) the application's GUI.
bool wantsReport(int argc, char **argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--report") == 0 || std::strcmp(argv[i], "--report-csv") == 0)
            return true;
    return false;
}

int runReport(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser options;
    options.addOptions({reportOption, reportCsvOption});
    addWorkingFolderOptions(options, programFolderName);
    options.addPositionalArgument(QStringLiteral("date"), QStringLiteral("YYYY-MM-DD"),
                                  QStringLiteral("[date]"));
    options.process(app);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList day = options.positionalArguments();
    if (day.size() > 1) {
        err << "One date at most.\n";
        return 2;
    }
    QString error;
    const std::optional<QString> workdir = chosenWorkingFolder(options, programFolderName, error);
    if (!workdir) {
        err << error << '\n';
        return 2;
    }
    return runHistoryReport(*workdir, day.value(0), options.isSet(reportCsvOption), out, err);
}

// The web board and statistics pages, when web.ini or --web gives them a port. A port
// that can't be opened is reported; the calling goes on without the pages.
std::unique_ptr<WebServer> startWebPages(Server &server, const QString &portOption) {
    QString error;
    WebSettings web = WebSettings::read(server.settings.workdir(), error);
    if (!portOption.isEmpty()) {
        error.clear();
        if (const std::optional<quint16> port = WebSettings::parsePort(portOption, error))
            web.port = *port;
    }
    if (error.isEmpty() && !web.enabled())
        return nullptr;
    if (error.isEmpty()) {
        auto pages = std::make_unique<WebServer>(server);
        if (pages->listen(web, error)) {
            QTextStream(stderr) << "Web board on http://" << web.address.toString() << ':'
                                << pages->port() << "/\n";
            return pages;
        }
    }
    QTextStream(stderr) << "Web pages not started: " << error << '\n';
    server.commlog.append(toCodepage(QStringLiteral("Web pages not started: ") + error));
    return nullptr;
}
} // namespace

int main(int argc, char **argv) {
    if (wantsReport(argc, argv))
        return runReport(argc, argv);
    catchTerminationSignals();
    raiseOpenFilesLimit();
    GuardedApplication app(argc, argv);
    closeBoxesOnTerminationSignals();
    setProgramName(QStringLiteral("Vorenta"));
    // Ties the windows to the menu entry, for the taskbar icon.
    QApplication::setDesktopFileName(programFolderName);
    QApplication::setStyle(new HintStyle);

    QCommandLineParser options;
    options.setApplicationDescription(
        QStringLiteral("Central server of the customer calling system. It works in the "
                       "folder it is started in, unless --workdir or --user-data says otherwise."));
    options.addHelpOption();
    addWorkingFolderOptions(options, programFolderName);
    const QCommandLineOption startOption(
        QStringLiteral("start"),
        QStringLiteral("Start the communication right after start-up, as if the operator had "
                       "chosen \"Kommunikáció inddítása\" (for unattended installations that "
                       "must resume after a power cut)."));
    options.addOption(startOption);
    const QCommandLineOption webOption(
        QStringLiteral("web"),
        QStringLiteral("Serve the waiting-room board and the statistics pages on this port "
                       "(instead of the port in web.ini)."),
        QStringLiteral("port"));
    options.addOption(webOption);
    const QCommandLineOption newDayOption(
        QStringLiteral("new-day"),
        QStringLiteral("Start a new office day: empty queues and ticket 1, instead of today's "
                       "waiting tickets and calls from the ticket history."));
    options.addOption(newDayOption);
    // Listed for --help; they are handled before the window starts.
    options.addOptions({reportOption, reportCsvOption});
    options.process(app);

    MessageBoxPrompts prompts;
    const std::optional<QString> workdir = enterWorkingFolder(options, programFolderName, prompts);
    if (!workdir)
        return 1;
    // Before anything reads or writes the folder: a second server there stops here.
    FolderLock folderLock(*workdir);
    if (!folderLock.take(prompts))
        return 3;
    QtSerialPort port;
    Server server(*workdir, prompts, port);
    TForm1 window(server, programVersionResource);
    server.start(options.isSet(newDayOption));
    window.settingsPage->applySettings();
    const std::unique_ptr<WebServer> webPages = startWebPages(server, options.value(webOption));
    window.show();
    if (closeOnTerminationSignals(&window))
        return 0;
    // Started from the event loop, so that a signal while its error box is open ends
    // the loop the program returns from.
    if (options.isSet(startOption))
        QTimer::singleShot(0, window.Communikciinddtsa1, &QAction::trigger);
    return app.exec();
}
