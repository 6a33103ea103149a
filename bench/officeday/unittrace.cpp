// SPDX-License-Identifier: GPL-3.0-or-later
#include "unittrace.h"

#include <QElapsedTimer>
#include <QRegularExpression>

namespace {
const QRegularExpression printedLine(QStringLiteral(R"(^printed ticket +(\S+) button (\d))"));
const QRegularExpression callLine(QStringLiteral(R"(^display call +(\d+) -> counter (\d))"));
constexpr int keptFirstLines = 20;
} // namespace

UnitTrace::UnitTrace(QProcess &units, const QElapsedTimer &clock, QObject *parent)
    : QObject(parent), units(units), clock(clock) {
    connect(&units, &QProcess::readyReadStandardOutput, this, &UnitTrace::readLines);
}

// Searches just the first 20 lines of the trace, which are kept whether or not `keepLines` is set;
// a later line is not found.
bool UnitTrace::sawLine(const QString &start) const {
    for (const QString &line : firstLines)
        if (line.startsWith(start))
            return true;
    return false;
}

// One reading may end in the middle of a line: the tail stays in `partial` until its newline
// comes. Every line completed by the same reading gets the same time.
void UnitTrace::readLines() {
    const qint64 now = clock.elapsed();
    partial += units.readAllStandardOutput();
    qsizetype end;
    while ((end = partial.indexOf('\n')) >= 0) {
        // Decoded only once the line is whole, so a UTF-8 character split between two readings is
        // not damaged.
        readLine(QString::fromUtf8(partial.left(end)), now);
        partial.remove(0, end + 1);
    }
}

void UnitTrace::readLine(const QString &line, qint64 atMs) {
    if (firstLines.size() < keptFirstLines)
        firstLines << line;
    if (keepLines)
        lines.append({atMs, line});
    if (line.startsWith(QLatin1String("button "))) {
        if (line.contains(QLatin1String("press lost")))
            ++pressesRefused;
        else
            ++presses;
    } else if (line.startsWith(QLatin1String("poll took button"))) {
        ++pollsWithPress;
    } else if (const QRegularExpressionMatch print = printedLine.match(line); print.hasMatch()) {
        const int number = print.captured(1).toInt(); // "???": 0
        printedNumbers << number;
        // A number printed again keeps its first time and button and is not signalled again.
        // Unreadable tickets share the number 0, so just the first of them is.
        if (!printedAtMs.contains(number)) {
            printedAtMs.insert(number, atMs);
            buttonOf.insert(number, print.captured(2).toInt());
            Q_EMIT printed(number);
        }
    } else if (const QRegularExpressionMatch call = callLine.match(line); call.hasMatch()) {
        calls.append({call.captured(1).toInt(), call.captured(2).toInt(), atMs});
        Q_EMIT called(calls.last().ticket, calls.last().counter);
    }
}
