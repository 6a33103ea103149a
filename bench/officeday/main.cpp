// SPDX-License-Identifier: GPL-3.0-or-later
// The office-day benchmark: the real server program with the unit simulator at line
// speed on a pseudo-terminal, customers arriving at random with a morning rush, and 8
// clerks taking them over TCP. Prints how the calling kept up with the day.
//
// Usage: officeday <Vorenta> <unit-simulator> [minutes] [seed] [later customers a minute]
//                  [--slow-units printer-ms,display-ms,jitter-ms] [--pauses]
//                  [--announcements 1-5] [--timeline] [--routed]
// --slow-units makes the units answer late; --pauses stops the server now and then for
// 100 to 300 ms (SIGSTOP, SIGCONT), as a busy PC does; --announcements sets how many
// times the office announces each call (its repeat setting, 1 by default); --timeline
// prints what the line carried around the worst first calls; --routed makes the office
// one of five services on the eight counters, some served by several, a counter serving
// two, a priority service, and clerks away for ten minutes now and then.
#include "estimatefloor.h"
#include "estimateprobe.h"
#include "officeclerk.h"
#include "unittrace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtEndian>
#include <QTextStream>
#include <QTimer>
#include <random>
#include <signal.h>
#include <unistd.h>

namespace {
constexpr int clerkCount = 8;
constexpr double rushPerMinute = 6;
constexpr double defaultLaterPerMinute = 1.5;
constexpr double medianServiceSeconds = 90;
// The terminals ask for the status once a second (OfficeClerk).
constexpr qint64 pollMs = 1000;
// With --routed: pultok.txt's lines; the fifth service goes first at both its counters,
// and a clerk is away for ten minutes after one customer in twenty.
constexpr int routedServices = 5;
constexpr char routedCounters[] = "1\r\n1,2\r\n2\r\n2,3\r\n3\r\n4\r\n4,5!\r\n5!,1\r\n";
constexpr double routedBreakChance = 0.05;
// After the day the clerks take nobody more; calls still due have this long to go out.
constexpr int closingMs = 25000;
// With --pauses: a stop of 100 to 300 ms every 2 to 10 s.
constexpr int shortestPauseMs = 100;
constexpr int longestPauseMs = 300;
constexpr int shortestBetweenPausesMs = 2000;
constexpr int longestBetweenPausesMs = 10000;

QTextStream out(stdout);

// Ends the program with status 1 and does not return, so callers need no branch after it.
void fail(const QString &why) {
    QTextStream(stderr) << "officeday: " << why << Qt::endl;
    std::exit(1);
}

// Listening on port 0 lets the system pick the number. The probe closes its socket on return,
// which leaves the port for the server to bind.
quint16 freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        fail(QStringLiteral("no free TCP port"));
    return probe.serverPort();
}

// Opening for writing empties an existing file, and a short write counts as a failure too.
void writeFile(const QDir &dir, const QString &name, const QByteArray &bytes) {
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        fail(QStringLiteral("cannot write ") + file.fileName());
}

// The settings (COM1, the TCP port, cut time 100, both volumes 200, each call announced
// `announcements` times), plain texts for the counters and buttons, and the routed
// office's counters.
void prepareFolder(const QDir &dir, quint16 port, quint16 webPort, int announcements, bool routed) {
    if (routed)
        writeFile(dir, "pultok.txt", routedCounters);
    writeFile(dir, "web.ini",
              "[web]\r\nport=" + QByteArray::number(webPort) + "\r\naddress=127.0.0.1\r\n");
    QByteArray settings(4, '\0');
    settings.append(char(port & 0xFF)).append(char(port >> 8));
    settings.append(char(100)).append(char(200)).append(char(200)).append(char(announcements));
    writeFile(dir, "configdata.dat", settings);
    QByteArray counters;
    for (int i = 1; i <= clerkCount; ++i)
        counters += "Counter " + QByteArray::number(i) + "\r\n";
    writeFile(dir, "irodak.txt", counters);
    QByteArray texts;
    for (int i = 1; i <= 19; ++i)
        texts += "Text " + QByteArray::number(i) + "\r\n";
    writeFile(dir, "buttontext.txt", texts);
}

// The process's CPU time (user and system) in seconds, and its peak resident memory in
// MB, from /proc.
double cpuSeconds(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // Cutting after the last ')' drops the process id and the command name, which may itself hold
    // spaces or brackets. The list then starts at the state, the third field of stat, so indexes
    // 11 and 12 are user and system time in clock ticks. An unreadable file gives -1.
    const QList<QByteArray> fields = file.readAll().split(')').last().simplified().split(' ');
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) /
           double(sysconf(_SC_CLK_TCK));
}

// The field name comes with its colon, as in "VmHWM:". The kernel gives the value in kB, so
// "VmHWM: 51200 kB" returns 50. A missing process or field gives -1.
double memoryMb(qint64 pid, const QByteArray &field) {
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).simplified().split(' ').first().toDouble() / 1024;
    return -1;
}

double percentile(QList<double> values, double share) {
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(std::min(values.size() - 1, qsizetype(share * double(values.size()))));
}

QString seconds(const QList<double> &values, double share, const QString &name) {
    return QStringLiteral("%1 %2 s").arg(name).arg(percentile(values, share), 0, 'f', 1);
}

// A time the server was stopped, on the benchmark's clock.
struct Stop {
    qint64 fromMs = 0;
    qint64 toMs = 0;
};

struct Day {
    QList<OfficeClerk::Take> takes;
    int asksUnanswered = 0;
    int waitingAtEnd = 0;
    QList<Stop> stops;
};

// The first display call of a take's ticket to its counter after the take.
const UnitTrace::Call *callOf(const UnitTrace &units, const OfficeClerk::Take &take) {
    const auto call = std::find_if(
        units.calls.cbegin(), units.calls.cend(), [&take](const UnitTrace::Call &call) {
            return call.ticket == take.ticket && call.counter == take.counter + 1 &&
                   call.atMs >= take.atMs;
        });
    return call == units.calls.cend() ? nullptr : &*call;
}

// Stops the server for short random moments, as a busy PC or a slow swap does.
class ServerPauses : public QObject {
public:
    ServerPauses(qint64 pid, quint32 seed, const QElapsedTimer &clock)
        : pid(pid), random(seed), clock(clock) {
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        connect(&timer, &QTimer::timeout, this, &ServerPauses::onTimer);
        next(shortestBetweenPausesMs, longestBetweenPausesMs);
    }
    // A server left stopped goes on.
    ~ServerPauses() override {
        if (stopped)
            ::kill(pid_t(pid), SIGCONT);
    }
    QList<Stop> stops;

private:
    void next(int shortestMs, int longestMs) {
        timer.start(std::uniform_int_distribution<int>(shortestMs, longestMs)(random));
    }
    // The benchmark's own loop goes on while the server stands, so that the units' lines
    // are stamped when they come.
    void onTimer() {
        stopped = !stopped;
        ::kill(pid_t(pid), stopped ? SIGSTOP : SIGCONT);
        if (stopped) {
            stops.append({clock.elapsed(), clock.elapsed()});
            next(shortestPauseMs, longestPauseMs);
        } else {
            stops.last().toMs = clock.elapsed();
            next(shortestBetweenPausesMs, longestBetweenPausesMs);
        }
    }
    const qint64 pid;
    std::mt19937 random;
    const QElapsedTimer &clock;
    QTimer timer;
    bool stopped = false;
};

// The clerks' true times from a take to their next while customers wait, as the
// benchmark makes them: a log-normal service, ten minutes away now and then, and the
// terminal's next poll after.
DurationSample trueTakeToTake(double breakChance) {
    constexpr int draws = 100000;
    std::mt19937 random(1);
    std::lognormal_distribution<double> service(std::log(medianServiceSeconds * 1000),
                                                OfficeClerk::serviceSpread);
    std::bernoulli_distribution away(breakChance);
    std::uniform_int_distribution<qint64> poll(0, pollMs);
    std::vector<qint64> times;
    times.reserve(draws);
    for (int i = 0; i < draws; ++i)
        times.push_back(qint64(service(random)) + (away(random) ? OfficeClerk::breakMs : 0) +
                        poll(random));
    return DurationSample(std::move(times));
}

// The estimate the phone page showed when each ticket was printed, against the wait that
// followed (print to first display call), for every ticket of the day; a ticket shown no
// estimate counts with its whole wait as the error, and so does one the page showed
// called already (its wait is about 0). Beside it the naive estimate: the
// tickets ahead times the day's median service time (known only once the day is over),
// and the floor: the best whole minutes knowing the day's true times and what the server
// knew at the print. The floor is checked against the day: its plays say how far off
// they expect to be, and a floor that knows the office as it ran is off by that much,
// give or take chance; an estimate below it by more than chance would show it is not one.
void reportEstimates(const UnitTrace &units, const EstimateProbe &probe,
                     EstimateFloor::Day floorDay, double breakChance) {
    QList<double> services;
    std::vector<qint64> takeToCall;
    for (const OfficeClerk::Take &take : floorDay.takes) {
        services << double(take.serviceMs) / 1000;
        if (const UnitTrace::Call *call = callOf(units, take))
            takeToCall.push_back(call->atMs - take.atMs);
    }
    const double medianService = percentile(services, 0.5);
    const EstimateFloor floor(floorDay, {trueTakeToTake(breakChance), DurationSample(takeToCall)});
    QSet<int> seen;
    int judged = 0;
    int hidden = 0;
    int calledAtPrint = 0;
    int notAsked = 0;
    int unserved = 0;
    double errorSum = 0;
    double naiveErrorSum = 0;
    double floorErrorSum = 0;
    double expectedSum = 0;
    double expectedVariance = 0;
    double waitSum = 0;
    QList<double> overFloor; // each ticket's error above the floor's, in seconds
    for (const UnitTrace::Call &call : units.calls) {
        if (seen.contains(call.ticket))
            continue;
        seen.insert(call.ticket);
        const qint64 printedAt = units.printedAtMs.value(call.ticket, -1);
        if (printedAt < 0)
            continue;
        const auto shown = probe.shown.constFind(call.ticket);
        if (shown == probe.shown.cend()) {
            ++notAsked;
            continue;
        }
        const double wait = double(call.atMs - printedAt) / 1000;
        const std::optional<EstimateFloor::Judged> best = floor.judge(call.ticket, wait);
        if (!best) {
            ++unserved;
            continue;
        }
        if (shown->called)
            ++calledAtPrint;
        else if (shown->minutes < 0)
            ++hidden;
        const double error = std::abs(std::max(0, shown->minutes) * 60 - wait);
        errorSum += error;
        naiveErrorSum += std::abs(shown->ahead * medianService - wait);
        floorErrorSum += best->errorSeconds;
        expectedSum += best->expectedErrorSeconds;
        expectedVariance += best->expectedVariance;
        overFloor << error - best->errorSeconds;
        waitSum += wait;
        ++judged;
    }
    if (judged == 0 || waitSum <= 0) {
        out << QStringLiteral("estimated wait: no ticket was called (%1 not asked)").arg(notAsked)
            << Qt::endl;
        return;
    }
    const double wait = waitSum / judged;
    out << QStringLiteral("estimated wait, every ticket of the day: %1 judged, %2 of them shown "
                          "no estimate (counted with their whole wait), %3 called already "
                          "when printed, %4 not asked, %5 left out (no clerk for it at the "
                          "print)")
               .arg(judged)
               .arg(hidden)
               .arg(calledAtPrint)
               .arg(notAsked)
               .arg(unserved)
        << Qt::endl;
    const auto line = [wait, judged](const QString &name, double errorSum) {
        const double error = errorSum / judged;
        return QStringLiteral("%1: mean absolute error %2 s, mean wait %3 s, error/wait %4 %")
            .arg(name)
            .arg(error, 0, 'f', 1)
            .arg(wait, 0, 'f', 1)
            .arg(100 * error / wait, 0, 'f', 1);
    };
    out << line(QStringLiteral("estimate shown"), errorSum) << " (goal <= 30 %)" << Qt::endl;
    out << line(QStringLiteral("naive (ahead x the day's median service %1 s)")
                    .arg(medianService, 0, 'f', 1),
                naiveErrorSum)
        << Qt::endl;
    out << line(QStringLiteral("floor (the best whole minutes knowing the day's true times and "
                               "what the server knew at the print)"),
                floorErrorSum)
        << Qt::endl;
    // The day's tickets are far from independent (one long service delays many), so the
    // spread is a guide, not a test.
    const double expected = expectedSum / judged;
    const double expectedSpread = std::sqrt(expectedVariance) / judged;
    out << QStringLiteral("floor check: its plays expected a mean error of %1 s (chance "
                          "+- %2 s), the day gave %3 s (z %4)")
               .arg(expected, 0, 'f', 1)
               .arg(expectedSpread, 0, 'f', 1)
               .arg(floorErrorSum / judged, 0, 'f', 1)
               .arg((floorErrorSum / judged - expected) / expectedSpread, 0, 'f', 2)
        << Qt::endl;
    double overSum = 0;
    for (const double over : overFloor)
        overSum += over;
    const double overMean = overSum / judged;
    double overSquares = 0;
    for (const double over : overFloor)
        overSquares += (over - overMean) * (over - overMean);
    out << QStringLiteral("estimate shown against the floor: x%1, %2 s a ticket above it "
                          "(+- %3 s) (goal: x1.1 over eight days)")
               .arg(errorSum / floorErrorSum, 0, 'f', 2)
               .arg(overMean, 0, 'f', 1)
               .arg(std::sqrt(overSquares) / judged, 0, 'f', 1)
        << Qt::endl;
}

// A line of the unit trace as the timeline shows it: a message on the bus by its
// header ("<- !PRINTERS", "-> !CENTRAL"), other bytes by their count.
QString timelineText(const QString &line) {
    if (!line.startsWith(QLatin1String("<- ")) && !line.startsWith(QLatin1String("-> ")))
        return line;
    const QByteArray bytes = QByteArray::fromHex(line.mid(3).toLatin1());
    const QString what = bytes.startsWith('!') ? QString::fromLatin1(bytes.left(9))
                                               : QStringLiteral("(%1 bytes)").arg(bytes.size());
    return line.left(3) + what;
}

struct FirstCall {
    OfficeClerk::Take take;
    qint64 idealAtMs = 0;
    qint64 calledAtMs = 0;
    double ratio = 0;
};

// What the line carried, the clerks asked and the server's stops around a first call,
// from 3 s before its take to the call, in seconds since the take.
void printTimeline(const UnitTrace &units, const Day &day, const FirstCall &first) {
    const qint64 from = first.take.atMs - 3000;
    const qint64 to = first.calledAtMs;
    const auto at = [&first](qint64 ms) {
        return QStringLiteral("%1").arg(double(ms - first.take.atMs) / 1000, 7, 'f', 2);
    };
    out << QStringLiteral("  ticket %1 at counter %2: taken, called after %3 s, ideal %4 s (x%5)")
               .arg(first.take.ticket)
               .arg(first.take.counter + 1)
               .arg(double(first.calledAtMs - first.take.atMs) / 1000, 0, 'f', 2)
               .arg(double(first.idealAtMs - first.take.atMs) / 1000, 0, 'f', 2)
               .arg(first.ratio, 0, 'f', 2)
        << Qt::endl;
    QList<std::pair<qint64, QString>> events;
    for (const UnitTrace::Line &line : units.lines)
        // The printed ticket's paper lines are indented: the print's own line says enough.
        if (line.atMs >= from && line.atMs <= to && !line.text.startsWith(QLatin1Char(' ')))
            events.append({line.atMs, timelineText(line.text)});
    for (const OfficeClerk::Take &take : day.takes)
        if (take.atMs >= from && take.atMs <= to)
            events.append({take.atMs, QStringLiteral("counter %1 takes ticket %2")
                                          .arg(take.counter + 1)
                                          .arg(take.ticket)});
    for (const Stop &stop : day.stops)
        if (stop.toMs >= from && stop.fromMs <= to)
            events.append(
                {stop.fromMs,
                 QStringLiteral("server stopped for %1 ms").arg(stop.toMs - stop.fromMs)});
    std::stable_sort(events.begin(), events.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &[atMs, text] : events)
        out << "    " << at(atMs) << "  " << text << Qt::endl;
}

// The first calls against the ideal schedule of the day's own takes: one call every 2 s
// in the order the clerks asked, none sooner than 2 s after its take; each first call's
// wait is set against its ideal wait. A server stopped (--pauses) hears nothing and calls
// nobody: a take made while it stood counts from when it went on, and so does a call
// whose ideal time falls while it stands. Takes made within a few milliseconds of each
// other reach the server in either order: the ideal takes them in the order it called
// them. Beside it the age of every repeat when it went out
// (since the call's previous announcement) and the repeats that went out after a newer
// call of their counter. With `timeline`, what happened around the worst first calls.
void reportAgainstIdeal(const UnitTrace &units, const Day &day, bool timeline) {
    constexpr qint64 runMs = 2000;
    constexpr qint64 simultaneousMs = 20;
    constexpr int timelinesShown = 3;
    QList<FirstCall> takes;
    for (const OfficeClerk::Take &take : day.takes) {
        const UnitTrace::Call *call = callOf(units, take);
        takes.append({take, 0, call ? call->atMs : -1, 0});
    }
    std::stable_sort(takes.begin(), takes.end(), [](const FirstCall &a, const FirstCall &b) {
        return a.take.atMs < b.take.atMs;
    });
    for (qsizetype first = 0; first < takes.size();) {
        qsizetype end = first + 1;
        while (end < takes.size() &&
               takes.at(end).take.atMs - takes.at(end - 1).take.atMs <= simultaneousMs)
            ++end;
        std::stable_sort(takes.begin() + first, takes.begin() + end,
                         [](const FirstCall &a, const FirstCall &b) {
                             // Those never called last.
                             if (a.calledAtMs < 0)
                                 return false;
                             return b.calledAtMs < 0 || a.calledAtMs < b.calledAtMs;
                         });
        first = end;
    }
    // The end of the stop `ms` falls in, or `ms` itself.
    const auto running = [&day](qint64 ms) {
        for (const Stop &stop : day.stops)
            if (ms >= stop.fromMs && ms < stop.toMs)
                return stop.toMs;
        return ms;
    };
    QList<FirstCall> firstCalls;
    QList<double> ratios;
    qint64 previousIdeal = 0;
    for (FirstCall &first : takes) {
        first.idealAtMs =
            running(std::max(running(first.take.atMs) + runMs, previousIdeal + runMs));
        previousIdeal = first.idealAtMs;
        if (first.calledAtMs < 0)
            continue;
        first.ratio =
            double(first.calledAtMs - first.take.atMs) / double(first.idealAtMs - first.take.atMs);
        ratios << first.ratio;
        firstCalls.append(first);
    }
    QHash<int, qint64> lastCalledAt; // ticket -> its latest announcement
    QHash<int, int> latestOfCounter; // counter -> the ticket it called last
    QList<double> repeatAges;
    int staleRepeats = 0;
    for (const UnitTrace::Call &call : units.calls) {
        if (lastCalledAt.contains(call.ticket)) {
            repeatAges << double(call.atMs - lastCalledAt.value(call.ticket)) / 1000;
            if (latestOfCounter.value(call.counter) != call.ticket)
                ++staleRepeats;
        } else {
            latestOfCounter.insert(call.counter, call.ticket);
        }
        lastCalledAt.insert(call.ticket, call.atMs);
    }
    const auto ratio = [&ratios](double share, const char *name) {
        return QStringLiteral("%1 x%2")
            .arg(QLatin1String(name))
            .arg(percentile(ratios, share), 0, 'f', 2);
    };
    out << "first calls against the ideal (one a 2 s in the order asked): " << ratio(0.5, "median")
        << ", " << ratio(0.99, "99%") << ", " << ratio(1.0, "worst") << " (goal: 99% <= x1.1)"
        << Qt::endl;
    out << QStringLiteral("repeats: %1, age when sent ").arg(repeatAges.size())
        << seconds(repeatAges, 0.5, "median") << ", " << seconds(repeatAges, 1.0, "oldest")
        << QStringLiteral("; sent after a newer call of their counter: %1 (goal 0)")
               .arg(staleRepeats)
        << Qt::endl;
    if (!timeline)
        return;
    std::stable_sort(firstCalls.begin(), firstCalls.end(),
                     [](const FirstCall &a, const FirstCall &b) { return a.ratio > b.ratio; });
    out << "the worst first calls:" << Qt::endl;
    for (qsizetype i = 0; i < std::min(qsizetype(timelinesShown), firstCalls.size()); ++i)
        printTimeline(units, day, firstCalls.at(i));
}

void report(const UnitTrace &units, const Day &day, double minutes, double laterPerMinute,
            const QString &slowUnits, bool timeline, double cpu, double peakMb, double endMb) {
    QList<double> takeToCall;
    for (const OfficeClerk::Take &take : day.takes)
        if (const UnitTrace::Call *call = callOf(units, take))
            takeToCall << double(call->atMs - take.atMs) / 1000;
    QList<double> issueToCall;
    QSet<int> announced;
    for (const UnitTrace::Call &call : units.calls) {
        if (announced.contains(call.ticket))
            continue;
        announced.insert(call.ticket);
        if (units.printedAtMs.contains(call.ticket))
            issueToCall << double(call.atMs - units.printedAtMs.value(call.ticket)) / 1000;
    }
    const qsizetype printed = units.printedNumbers.size();
    const qsizetype printedTwice = printed - units.printedAtMs.size();
    // Every ticket printed is taken by its counter or still waits there at the end.
    const qsizetype lostFromQueues = printed - day.takes.size() - day.waitingAtEnd;
    const qsizetype lostAtPrinter = units.pollsWithPress - printed;

    out << QStringLiteral("office day: %1 min, %2 clerks, customers %3/min for the first "
                          "third, then %4/min, service median %5 s")
               .arg(minutes)
               .arg(clerkCount)
               .arg(rushPerMinute)
               .arg(laterPerMinute)
               .arg(medianServiceSeconds)
        << Qt::endl;
    out << QStringLiteral("units answer after: %1; server stopped for 100-300 ms %2 times")
               .arg(slowUnits.isEmpty() ? QStringLiteral("5 ms") : slowUnits)
               .arg(day.stops.size())
        << Qt::endl;
    out << QStringLiteral("customers: %1 pressed, %2 turned away by a printer with 8 presses "
                          "waiting")
               .arg(units.presses)
               .arg(units.pressesRefused)
        << Qt::endl;
    out << QStringLiteral("tickets: %1 issued, %2 taken, %3 announced, %4 waiting at the end")
               .arg(printed)
               .arg(day.takes.size())
               .arg(announced.size())
               .arg(day.waitingAtEnd)
        << Qt::endl;
    out << QStringLiteral("presses the printer reported: %1, tickets printed: %2 (goal: equal)")
               .arg(units.pollsWithPress)
               .arg(printed)
        << Qt::endl;
    out << QStringLiteral("takes never announced (no call within 20 s of asking): %1 (goal 0; "
                          "where counters share a queue, also an ask that found its customer "
                          "taken by another counter in the same moment)")
               .arg(day.asksUnanswered)
        << Qt::endl;
    out << "take -> call: " << seconds(takeToCall, 0.5, "median") << ", "
        << seconds(takeToCall, 0.9, "90%") << ", " << seconds(takeToCall, 0.99, "99%") << ", "
        << seconds(takeToCall, 1.0, "longest") << " (ideal: about 2 s; goal: 99% <= 4 s)"
        << Qt::endl;
    out << "issue -> call wait: " << seconds(issueToCall, 0.5, "median") << ", "
        << seconds(issueToCall, 0.9, "90%") << Qt::endl;
    reportAgainstIdeal(units, day, timeline);
    out << QStringLiteral("tickets lost: %1 between poll and print, %2 from the queues; "
                          "printed twice: %3 (goal 0 each)")
               .arg(lostAtPrinter)
               .arg(lostFromQueues)
               .arg(printedTwice)
        << Qt::endl;
    out << QStringLiteral("server: CPU %1 s (%2 % of the day), memory peak %3 MB, %4 MB at end")
               .arg(cpu, 0, 'f', 2)
               .arg(100 * cpu / (minutes * 60), 0, 'f', 2)
               .arg(peakMb, 0, 'f', 1)
               .arg(endMb, 0, 'f', 1)
        << Qt::endl;
}

// Asks first and kills only after 10 s without an end. The last wait collects the ended process
// and returns at once if it has already finished.
void stop(QProcess &process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(10000))
        process.kill();
    process.waitForFinished(5000);
}
} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    QStringList slowUnits;
    const qsizetype slowAt = args.indexOf(QStringLiteral("--slow-units"));
    if (slowAt > 0 && slowAt + 1 < args.size()) {
        slowUnits = args.at(slowAt + 1).split(',');
        args.remove(slowAt, 2);
    }
    int announcements = 1;
    const qsizetype announcementsAt = args.indexOf(QStringLiteral("--announcements"));
    if (announcementsAt > 0) {
        announcements = args.value(announcementsAt + 1).toInt();
        args.remove(announcementsAt, std::min(qsizetype(2), args.size() - announcementsAt));
    }
    const bool pauses = args.removeAll(QStringLiteral("--pauses")) > 0;
    const bool timeline = args.removeAll(QStringLiteral("--timeline")) > 0;
    const bool routed = args.removeAll(QStringLiteral("--routed")) > 0;
    if (args.size() < 3 || (slowAt > 0 && slowUnits.size() != 3) || announcements < 1 ||
        announcements > 5)
        fail(QStringLiteral("usage: officeday <Vorenta> <unit-simulator> [minutes] [seed] "
                            "[later customers a minute] [--slow-units printer-ms,display-ms,"
                            "jitter-ms] [--pauses] [--announcements 1-5] [--timeline] "
                            "[--routed]"));
    const double minutes = args.size() > 3 ? args.at(3).toDouble() : 20;
    const quint32 seed = args.size() > 4 ? args.at(4).toUInt() : 1;
    const double laterPerMinute = args.size() > 5 ? args.at(5).toDouble() : defaultLaterPerMinute;
    if (minutes <= 0 || laterPerMinute <= 0)
        fail(QStringLiteral("minutes and customers must be above 0"));
    const qint64 dayMs = qint64(minutes * 60000);

    QTemporaryDir folder;
    const QDir dir(folder.path());
    const quint16 port = freePort();
    const quint16 webPort = freePort();
    prepareFolder(dir, port, webPort, announcements, routed);

    QElapsedTimer clock;
    clock.start();
    QProcess units;
    UnitTrace trace(units, clock);
    trace.keepLines = timeline;
    EstimateProbe probe(webPort);
    QObject::connect(&trace, &UnitTrace::printed, &probe, [&probe](int number) {
        if (number > 0)
            probe.ask(number);
    });
    // The customers come during the day only: the rush for its first third, then fewer.
    const QString arrivals = QStringLiteral("%1:%2,%3:%4")
                                 .arg(rushPerMinute)
                                 .arg(double(dayMs) / 3000)
                                 .arg(laterPerMinute)
                                 .arg(double(dayMs) * 2 / 3000);
    units.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList unitOptions{"--console",
                            "--no-sound",
                            "--line-speed",
                            "--workdir",
                            dir.path(),
                            "--com",
                            "1",
                            "--voice-dir",
                            dir.filePath("voice"),
                            "--arrivals",
                            arrivals,
                            "--buttons",
                            routed ? QStringLiteral("1-%1").arg(routedServices)
                                   : QStringLiteral("1-8"),
                            "--seed",
                            QString::number(seed)};
    if (!slowUnits.isEmpty())
        unitOptions << "--printer-reply-delay" << slowUnits.at(0) << "--display-reply-delay"
                    << slowUnits.at(1) << "--reply-jitter" << slowUnits.at(2);
    if (timeline)
        unitOptions << "--bus-bytes";
    units.start(args.at(2), unitOptions);
    if (!units.waitForStarted(5000))
        fail(QStringLiteral("the unit simulator did not start"));
    QElapsedTimer waited;
    waited.start();
    while (!trace.sawLine(QStringLiteral("comports.txt in ")) && waited.elapsed() < 20000)
        units.waitForReadyRead(200);
    if (!trace.sawLine(QStringLiteral("comports.txt in ")))
        fail(QStringLiteral("the unit simulator did not write comports.txt"));

    QProcess server;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    server.setProcessEnvironment(environment);
    server.setWorkingDirectory(dir.path());
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.setStandardOutputFile(dir.filePath("server.log"));
    server.start(QFileInfo(args.at(1)).absoluteFilePath(), {"--start"});
    if (!server.waitForStarted(5000))
        fail(QStringLiteral("the server did not start"));

    std::vector<std::unique_ptr<OfficeClerk>> clerks;
    for (int counter = 0; counter < clerkCount; ++counter) {
        clerks.push_back(std::make_unique<OfficeClerk>(counter, port, seed * 100 + quint32(counter),
                                                       medianServiceSeconds,
                                                       routed ? routedBreakChance : 0, clock));
        QObject::connect(&trace, &UnitTrace::called, clerks.back().get(), &OfficeClerk::onCalled);
        clerks.back()->start();
    }
    std::unique_ptr<ServerPauses> serverPauses;
    if (pauses)
        serverPauses = std::make_unique<ServerPauses>(server.processId(), seed, clock);
    const double cpuAtStart = cpuSeconds(server.processId());
    double cpu = 0;
    double peakMb = 0;
    double endMb = 0;
    QTimer::singleShot(dayMs, &app, [&clerks]() {
        for (const auto &clerk : clerks)
            clerk->stopTaking();
    });
    QList<Stop> stops;
    QTimer::singleShot(dayMs + closingMs, &app, [&]() {
        if (serverPauses)
            stops = serverPauses->stops;
        serverPauses.reset();
        cpu = cpuSeconds(server.processId()) - cpuAtStart;
        peakMb = memoryMb(server.processId(), "VmHWM:");
        endMb = memoryMb(server.processId(), "VmRSS:");
        app.quit();
    });
    out << "office day of " << minutes << " min running in " << dir.path() << Qt::endl;
    if (routed)
        out << "counters' services (pultok.txt): "
            << QString::fromLatin1(routedCounters).trimmed().replace("\r\n", " | ")
            << "; a clerk is away 10 min after " << routedBreakChance * 100 << " % of customers"
            << Qt::endl;
    app.exec();
    if (server.state() != QProcess::Running)
        fail(QStringLiteral("the server ended during the day; its output is in ") +
             dir.filePath("server.log"));

    Day day;
    day.stops = stops;
    for (const auto &clerk : clerks) {
        day.takes += clerk->takes;
        day.asksUnanswered += clerk->asksUnanswered;
    }
    std::sort(
        day.takes.begin(), day.takes.end(),
        [](const OfficeClerk::Take &a, const OfficeClerk::Take &b) { return a.atMs < b.atMs; });
    // Every ticket printed and not taken still waits, as its phone page says.
    QSet<int> taken;
    for (const OfficeClerk::Take &take : day.takes)
        taken.insert(take.ticket);
    QList<int> untaken;
    for (const int ticket : trace.printedAtMs.keys())
        if (ticket > 0 && !taken.contains(ticket))
            untaken << ticket;
    day.waitingAtEnd = probe.countWaiting(untaken);
    clerks.clear();
    stop(server);
    stop(units);
    report(trace, day, minutes, laterPerMinute,
           slowUnits.isEmpty() ? QString()
                               : QStringLiteral("printer %1 ms, display %2 ms, + up to %3 ms")
                                     .arg(slowUnits.at(0), slowUnits.at(1), slowUnits.at(2)),
           timeline, cpu, peakMb, endMb);
    EstimateFloor::Day floorDay;
    if (routed) {
        QStringList problems;
        floorDay.routing = CounterRouting::read(QByteArray(routedCounters).split('\n'), problems);
    }
    floorDay.takes = day.takes;
    floorDay.printedAtMs = trace.printedAtMs;
    floorDay.buttonOf = trace.buttonOf;
    floorDay.services = routed ? routedServices : clerkCount;
    floorDay.lastTakesMs = dayMs;
    floorDay.customersPerMinute = [dayMs, laterPerMinute](qint64 atMs) {
        return atMs < dayMs / 3 ? rushPerMinute : atMs < dayMs ? laterPerMinute : 0;
    };
    reportEstimates(trace, probe, floorDay, routed ? routedBreakChance : 0);
    return 0;
}
