// SPDX-License-Identifier: GPL-3.0-or-later
// Times the statistics of one day as the web pages make them (the page: the day's
// figures read and drawn; the CSV: the day's events written), each made again and again
// on the statistics thread's way, and prints the median and longest of each. The floor,
// a plain count of the same day in sqlite3, is timed by run-statistics.sh beside it.
//
// Usage: statistics_bench <history file> <YYYY-MM-DD> [rounds, default 10]

#include "server/core/officenames.h"
#include "server/web/dayfigures.h"
#include "server/web/statspage.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <vector>

namespace {
// Runs `make` `rounds` times; prints the median and the longest in ms, and the size.
void time(const char *name, int rounds, const std::function<qsizetype()> &make) {
    std::vector<double> ms;
    qsizetype bytes = 0;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        bytes = make();
        ms.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%s: median %.0f ms, longest %.0f ms, %lld bytes\n", name, ms[ms.size() / 2],
                ms.back(), static_cast<long long>(bytes));
}
} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QDate day =
        argc > 2 ? QDate::fromString(QString::fromLatin1(argv[2]), Qt::ISODate) : QDate();
    const int rounds = argc > 3 ? std::max(1, atoi(argv[3])) : 10;
    if (!day.isValid()) {
        std::fprintf(stderr, "usage: statistics_bench <history file> <YYYY-MM-DD> [rounds]\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const OfficeNames names;
    time("statistics page", rounds,
         [&] { return statsPage(readDayFigures(path, day), names).size(); });
    time("events CSV", rounds, [&] {
        QString error;
        const std::optional<QByteArray> csv = readEventsCsv(path, day, error);
        if (!csv)
            std::fprintf(stderr, "%s\n", qPrintable(error));
        return csv ? csv->size() : 0;
    });
    return 0;
}
