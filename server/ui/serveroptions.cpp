// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/ui/serveroptions.h"

#include "common/consoleanswers.h"
#include "common/consoletext.h"
#include "common/workingfolder.h"
#include "server/central/cityreportcommand.h"
#include "server/history/reportcommand.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

namespace {
// Defines the server's command line and answers the report commands on the console. The report
// options are known only here, while the window's options are shared with main. Both paths go
// through declare, so they accept the same command line. answerOnConsole decides which path is
// taken: it either runs a report to its exit code or returns nothing, and then main parses the
// arguments again for the window.
const QCommandLineOption reportOption(
    QStringLiteral("report"),
    QStringLiteral("Print the figures of one day from the ticket history in this folder "
                   "(today, or the date given as YYYY-MM-DD) and exit."));
const QCommandLineOption reportCsvOption(
    QStringLiteral("report-csv"),
    QStringLiteral("Write the events of one day from the ticket history as CSV to the "
                   "standard output and exit."));
const QCommandLineOption cityReportOption(
    QStringLiteral("city-report"),
    QStringLiteral("Print the figures of one day for every office of the city (today, or the "
                   "date given as YYYY-MM-DD) from the city's database that central.ini names, "
                   "and exit."));
const QCommandLineOption cityReportCsvOption(
    QStringLiteral("city-report-csv"),
    QStringLiteral("Write the city's figures of one day as CSV to the standard output and exit."));

// Picks the report by two independent questions, city or office and CSV or text, and returns the
// exit code. The city wins when both kinds are given: --report-csv with --city-report writes the
// city's figures as CSV.
int runReport(const QCommandLineParser &options) {
    // The report is read on the console, in its character set; the CSV is a file for a
    // spreadsheet and stays UTF-8.
    const bool city = options.isSet(cityReportOption) || options.isSet(cityReportCsvOption);
    const bool csvAsked = options.isSet(reportCsvOption) || options.isSet(cityReportCsvOption);
    ConsoleStream console(stdout);
    QTextStream csv(stdout);
    // Both streams are opened on the standard output, but only the chosen one is written to, so
    // their buffers can't mix. They are flushed when they are destroyed on return.
    QTextStream &out = csvAsked ? csv : console.stream();
    ConsoleStream errors(stderr);
    QTextStream &err = errors.stream();
    const QStringList day = options.positionalArguments();
    // The date is a positional argument, not a value of the option, so a surplus one has to be
    // refused here, with exit code 2 as for a folder that can't be determined.
    if (day.size() > 1) {
        err << "One date at most.\n";
        return 2;
    }
    QString error;
    const std::optional<QString> workdir =
        chosenWorkingFolder(options, ServerOptions::dataFolderName, error);
    if (!workdir) {
        err << error << '\n';
        return 2;
    }
    // value(0) gives an empty string when no date was typed, where indexing an empty list would be
    // invalid.
    if (city)
        return runCityReport(*workdir, day.value(0), csvAsked, out, err);
    return runHistoryReport(*workdir, day.value(0), csvAsked, out, err);
}
} // namespace

namespace ServerOptions {
const QString dataFolderName = QStringLiteral("vorenta");

const QCommandLineOption
    start(QStringLiteral("start"),
          QStringLiteral("Start the communication right after start-up, as if the operator had "
                         "chosen \"Kommunikáció inddítása\" (for unattended installations that "
                         "must resume after a power cut)."));
// The only window option here that takes a value. Without it on the command line, its value is an
// empty string, which main passes on as "no port given".
const QCommandLineOption web(QStringLiteral("web"),
                             QStringLiteral("Serve the waiting-room board and the statistics "
                                            "pages on this port (instead of the port in web.ini)."),
                             QStringLiteral("port"));
const QCommandLineOption
    newDay(QStringLiteral("new-day"),
           QStringLiteral("Start a new office day: empty queues and ticket 1, instead of today's "
                          "waiting tickets and calls from the ticket history."));

// Called once for each parser, by answerOnConsole and by main. An option added to only one of them
// would be refused as unknown by the other, so new options belong in this list.
void declare(QCommandLineParser &parser) {
    parser.setApplicationDescription(
        QStringLiteral("Central server of the customer calling system. It works in the "
                       "folder it is started in, unless --workdir or --user-data says otherwise."));
    addHelpAndVersionOptions(parser);
    addWorkingFolderOptions(parser, ServerOptions::dataFolderName);
    parser.addOptions(
        {start, web, newDay, reportOption, reportCsvOption, cityReportOption, cityReportCsvOption});
    parser.addPositionalArgument(QStringLiteral("date"),
                                 QStringLiteral("The day of --report, --report-csv, --city-report "
                                                "or --city-report-csv, YYYY-MM-DD."),
                                 QStringLiteral("[date]"));
}

std::optional<int> answerOnConsole(int argc, char **argv) {
    QCommandLineParser options;
    declare(options);
    // The four report options are passed by name as the ones that call for a console answer. A new
    // console command has to be added here as well as to declare.
    if (!answeredOnConsole(options, argc, argv,
                           {reportOption.names().first(), reportCsvOption.names().first(),
                            cityReportOption.names().first(), cityReportCsvOption.names().first()}))
        return std::nullopt;
    // Created only once the console path is certain. Qt allows one application object at a time,
    // and on the other path main creates its own.
    QCoreApplication app(argc, argv);
    processOnConsole(options, app); // help, version and refusals end the program here
    return runReport(options);
}
} // namespace ServerOptions
