// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/server/linespeeddownload.h"

#include "server/bus/qtserialport.h"
#include "server/server.h"
#include "support/scriptedprompts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Runs the simulator as a child process and the server in this one, then drives a complete or
// aborted voice download between them. The constructor does all the work: it starts the units,
// prepares an image, presses the download button, waits for the end and collects the results. The
// simulator's output gathers in `trace`, which also tells when it is ready and what it received.
// All waiting goes through waitFor(), which keeps the event loop running for both sides.
constexpr int pageSize = 528;
constexpr int replySize = 10;
constexpr int commandSize = 11;
constexpr int sizeFieldBytes = 3;

// Runs the event loop until `done` holds or `timeoutMs` has passed. It sleeps between
// events: a loop that spun would take the processor from the units it waits for.
bool waitFor(const std::function<bool()> &done, int timeoutMs) {
    // The timer is also what wakes the loop: WaitForMoreEvents sleeps until something happens, so
    // without it a silent simulator would block the wait for good.
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(timeoutMs);
    while (!done() && deadline.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

// Pages that differ from each other, so that a lost or repeated byte would show.
QByteArray pageOf(int page) {
    QByteArray bytes(pageSize, '\0');
    // Page 1 starts at 131 and page 2 at 11 (262 modulo 251), and within a page neighbouring bytes
    // differ by 7 modulo 251.
    for (int i = 0; i < pageSize; ++i)
        bytes[i] = char((page * 131 + i * 7) % 251);
    return bytes;
}

} // namespace

LineSpeedDownload::LineSpeedDownload(const QString &simulator, int prompages, int turnaroundMs,
                                     int abortAfterPages) {
    // Declared before the process, so on each way out, early returns included, the process is
    // destroyed first and its working folder after it.
    QTemporaryDir dir;
    QProcess units;
    units.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&units, &QProcess::readyReadStandardOutput,
                     [&] { trace += QString::fromUtf8(units.readAllStandardOutput()); });
    units.start(simulator, {"--console", "--no-sound", "--line-speed", "--reply-delay",
                            QString::number(turnaroundMs), "--workdir", dir.path(), "--com", "1",
                            "--voice-dir", dir.filePath("voice")});
    // The first test fails at once when the program can't be started; the second waits for the
    // simulator to report its comports.txt, which the server needs in the same folder.
    if (!units.waitForStarted(5000) ||
        !waitFor([&] { return trace.contains("comports.txt in "); }, 10000)) {
        failure = QStringLiteral("the unit simulator did not start: ") + units.errorString();
        return;
    }

    // Both are declared outside the block because the server holds on to them; it is gone before
    // they are, and before the units are stopped.
    ScriptedPrompts prompts;
    QtSerialPort port;
    {
        Server server(dir.path(), prompts, port);
        server.settings.setComportindex(0);
        QFile data(server.settings.filePath(QStringLiteral("PROMDATA.PRO")));
        if (!data.open(QIODevice::WriteOnly)) {
            failure = QStringLiteral("cannot write ") + data.fileName();
            return;
        }
        // The file gets pages 1 and up; page 0 is handed to the server's image in memory below,
        // together with the page count.
        for (int page = 1; page < prompages; ++page)
            data.write(pageOf(page));
        data.close();
        server.promImage.replace(pageOf(0), quint16(prompages));

        PromDownload &download = server.promDownload;
        // Connected before the download starts, so even an immediate end is noticed.
        bool ended = false;
        QObject::connect(&download, &PromDownload::ended, [&] { ended = true; });
        // The zero timer puts the press into the event loop, so it runs after the signal's slots
        // have returned and not in the middle of the download's own step.
        if (abortAfterPages > 0)
            QObject::connect(&download, &PromDownload::gaugeChanged, [&] {
                // As the operator does: while the next page is on its way.
                if (download.gaugeShown() && download.gaugePosition() == abortAfterPages)
                    QTimer::singleShot(0, &download, &PromDownload::Button1Click);
            });
        QElapsedTimer clock;
        clock.start();
        download.Letlts1Click(PromDownload::DPY);
        const int pages = abortAfterPages > 0 ? abortAfterPages : prompages;
        // Allows 5 seconds plus one for each page, so 100 pages get 105 seconds.
        const bool finished = waitFor([&] { return ended; }, 5000 + pages * 1000);
        // Taken before the checks below, whose waits must not count towards the download.
        seconds = double(clock.nsecsElapsed()) / 1e9;
        // There is one reply more than there are pages: 2 pages make 11 + 3 + 1056 + 30 = 1100
        // bytes.
        lineBytes =
            commandSize + sizeFieldBytes + qint64(pages) * pageSize + qint64(pages + 1) * replySize;
        if (!finished)
            failure = QStringLiteral("the download did not end");
        else if (!prompts.errors.isEmpty())
            failure = prompts.errors.join('\n');
        else if (abortAfterPages > 0) {
            // The page under way reaches the units first.
            waitFor([] { return false; }, 300);
            bool answered = false;
            QObject::connect(&server.bus, &BusTransactions::keyReported, [&] { answered = true; });
            server.cycle.Timer3Timer();
            // Both ends must agree: the server reports a key, and the simulator says that it gave
            // up the download because of a message.
            pollAnsweredAfterAbort = waitFor(
                [&] { return answered && trace.contains("abandoned: a message came"); }, 1000);
        } else if (!waitFor(
                       [&] {
                           // The server's own end signal doesn't show what arrived, so the units'
                           // report of the full page count decides.
                           return trace.contains(
                               QStringLiteral("voice download for the display complete: %1 pages")
                                   .arg(prompages));
                       },
                       5000))
            failure = QStringLiteral("the units did not take the whole image");
        server.shutdown();
    }
    units.terminate();
    if (!units.waitForFinished(10000))
        units.kill();
}
