// SPDX-License-Identifier: GPL-3.0-or-later
// The unit simulator: one ticket printer and one display unit on a pseudo-terminal or a
// serial device, shown in a window or traced on the console.
#include "common/consoleanswers.h"
#include "common/terminationsignals.h"
#include "common/ui/closeonsignal.h"
#include "common/ui/guardedapplication.h"
#include "tools/unitsim/comportsfile.h"
#include "tools/unitsim/consoletrace.h"
#include "tools/unitsim/linepacing.h"
#include "tools/unitsim/ptyline.h"
#include "tools/unitsim/serialdeviceline.h"
#include "tools/unitsim/simulatedcustomers.h"
#include "tools/unitsim/simulatedunits.h"
#include "tools/unitsim/simulatoroptions.h"
#include "tools/unitsim/ui/unitsimwindow.h"

#include <memory>
#include <QCommandLineParser>
#include <QTextStream>

namespace {
std::unique_ptr<UnitLine> openLine(const SimulatorOptions &options, QString *error) {
    if (!options.device.isEmpty()) {
        auto line = std::make_unique<SerialDeviceLine>();
        if (!line->open(options.device, error))
            return nullptr;
        return line;
    }
    auto line = std::make_unique<PtyLine>();
    if (!line->open(error))
        return nullptr;
    return line;
}
} // namespace

int main(int argc, char **argv) {
    // A stop asked for during start-up waits for the event loop, so that comports.txt,
    // once pointed at this line, is always put back.
    catchTerminationSignals();
    QCommandLineParser parser;
    SimulatorOptions::declare(parser);
    addPackageVersionOption(parser);
    // The console mode, help and version run without any display, so they must not need
    // a window system.
    std::unique_ptr<QCoreApplication> app;
    if (answeredOnConsole(parser, argc, argv, {QStringLiteral("console")}))
        app = std::make_unique<QCoreApplication>(argc, argv);
    else
        app = std::make_unique<GuardedApplication>(argc, argv);
    QCoreApplication::setApplicationName("unit-simulator");
    processOnConsole(parser, *app);
    QTextStream err(stderr);
    QString error;
    const auto options = SimulatorOptions::read(parser, &error);
    if (!options) {
        err << "unit-simulator: " << error << Qt::endl;
        return 2;
    }

    const std::unique_ptr<UnitLine> line = openLine(*options, &error);
    if (!line) {
        err << "unit-simulator: cannot open the line: " << error << Qt::endl;
        return 1;
    }
    QTextStream out(stdout);
    out << "units on " << line->serverDevice() << Qt::endl;
    // Put back as it was found when the simulator stops.
    ComPortsEntry comPorts;
    if (!options->workFolder.isEmpty()) {
        if (!comPorts.point(options->workFolder, options->comNumber, line->serverDevice(),
                            &error)) {
            err << "unit-simulator: " << error << Qt::endl;
            return 1;
        }
        out << "comports.txt in " << options->workFolder << ": COM" << options->comNumber << '='
            << line->serverDevice() << Qt::endl;
    }

    SimulatedUnits units;
    units.replies().setDelay(UnitKind::Printer, options->printerReplyDelay);
    units.replies().setDelay(UnitKind::Display, options->displayReplyDelay);
    units.replies().setJitter(options->replyJitter, options->seed);
    units.announcements().setFolder(options->voiceFolder);
    units.announcements().setPlaying(options->sound);
    units.printer().setFaultBits(options->faultBits);
    if (!options->voiceMemoryFile.isEmpty()) {
        if (!units.voice().loadFile(options->voiceMemoryFile, &error)) {
            err << "unit-simulator: " << error << Qt::endl;
            return 1;
        }
        out << "voice memory of both units from " << options->voiceMemoryFile << ": "
            << units.voice().image(UnitKind::Display).size() / VoiceDownload::pageSize << " pages"
            << Qt::endl;
    }
    // At line speed each direction goes through its own pacing; otherwise the bytes
    // move as fast as the pseudo-terminal takes them.
    LinePacing toUnits;
    LinePacing toServer;
    const bool oneDelay = options->printerReplyDelay == options->replyDelay &&
                          options->displayReplyDelay == options->replyDelay &&
                          options->replyJitter == 0;
    if (options->lineSpeed) {
        // One turnaround for every reply is played by the line, so that a reply costs
        // one wake-up; the units' own delays stay with them.
        if (oneDelay) {
            units.replies().setDelay(0);
            toServer.setTurnaround(options->replyDelay);
        }
        QObject::connect(line.get(), &UnitLine::received, &toUnits, &LinePacing::put);
        QObject::connect(&toUnits, &LinePacing::arrived, &units, &SimulatedUnits::receive);
        QObject::connect(&units, &SimulatedUnits::transmit, &toServer, &LinePacing::put);
        QObject::connect(&toServer, &LinePacing::arrived, line.get(), &UnitLine::write);
    } else {
        QObject::connect(&units, &SimulatedUnits::transmit, line.get(), &UnitLine::write);
        QObject::connect(line.get(), &UnitLine::received, &units, &SimulatedUnits::receive);
    }

    out << "announcements into " << options->voiceFolder << Qt::endl;
    std::unique_ptr<ConsoleTrace> trace;
    if (options->console)
        trace = std::make_unique<ConsoleTrace>(units, options->busBytes);
    if (options->silent)
        units.setMode(SimulatedUnits::Mode::Silent);
    if (options->refuse)
        units.setMode(SimulatedUnits::Mode::RefuseAll);
    std::unique_ptr<UnitSimWindow> window;
    if (options->console) {
        onTerminationSignals(app.get(), []() { QCoreApplication::quit(); });
    } else {
        window = std::make_unique<UnitSimWindow>(units, line->serverDevice());
        closeOnTerminationSignals(window.get());
        window->show();
    }

    for (const int index : options->startPresses)
        units.pressButton(index);
    SimulatedCustomers customers(units);
    customers.start(*options);
    const int result = app->exec();
    if (trace)
        trace->print(QStringLiteral("stopped"));
    return result;
}
