// SPDX-License-Identifier: GPL-3.0-or-later
// Times a voice download over the real serial adapter into the unit simulator playing
// the line at its real speed, and sets it against the line's own time for the same
// bytes (bytes x 10 bits / 38400 bit/s) measured in the same run. Goal: at least 95 %
// of the line rate; the exit status says whether it was reached.
#include "support/server/linespeeddownload.h"

#include <cstdio>
#include <cstdlib>
#include <QCoreApplication>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int pages = argc > 1 ? qMax(2, atoi(argv[1])) : 60;
    const int turnaroundMs = argc > 2 ? qMax(0, atoi(argv[2])) : 1;
    constexpr double goal = 0.95;

    const LineSpeedDownload run(UNIT_SIMULATOR_EXECUTABLE, pages, turnaroundMs);
    if (!run.failure.isEmpty()) {
        std::fprintf(stderr, "download failed: %s\n%s\n", qPrintable(run.failure),
                     qPrintable(run.trace));
        return 2;
    }
    // What the units' turnarounds add, one per chunk: outside the server's reach.
    const double turnarounds = double(pages + 1) * turnaroundMs / 1000;
    const double rate = run.lineSeconds() / run.seconds;
    std::printf("image: %d pages; on the line: %lld bytes, %.3f s at 38400 bit/s\n", pages,
                static_cast<long long>(run.lineBytes), run.lineSeconds());
    std::printf("download: %.3f s; share of line rate %.1f %% (goal %.0f %%); "
                "with the units' %d ms turnarounds counted as line time %.1f %%\n",
                run.seconds, 100 * rate, 100 * goal, turnaroundMs,
                100 * (run.lineSeconds() + turnarounds) / run.seconds);
    return rate >= goal ? 0 : 1;
}
