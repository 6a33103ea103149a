// SPDX-License-Identifier: GPL-3.0-or-later
#include "estimatefloor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace {
constexpr int plays = 4000;
} // namespace

EstimateFloor::EstimateFloor(Day day, OfficePace truePace)
    : day(std::move(day)), pace(std::move(truePace)) {
    QList<int> printed = this->day.printedAtMs.keys();
    std::sort(printed.begin(), printed.end(), [this](int a, int b) {
        return this->day.printedAtMs.value(a) < this->day.printedAtMs.value(b);
    });
    for (qsizetype i = 0; i < printed.size(); ++i)
        printOrder.insert(printed.at(i), quint32(i + 1));
    for (const OfficeClerk::Take &take : this->day.takes)
        if (!takenAtMs.contains(take.ticket))
            takenAtMs.insert(take.ticket, take.atMs);
}

OfficeNow EstimateFloor::officeAt(qint64 atMs) const {
    OfficeNow office;
    office.nowMs = atMs;
    office.routing = day.routing;
    const double perService = day.services > 0 ? day.customersPerMinute(atMs) / day.services : 0;
    for (int queue = 0; queue < day.services; ++queue)
        office.arrivalsPerMinute[size_t(queue)] = perService;
    for (const OfficeClerk::Take &take : day.takes)
        if (take.atMs <= atMs)
            office.clerks[size_t(take.counter)].lastTakeMs = take.atMs;
    // Every ticket printed by then, not taken by then, in the order printed.
    QList<std::pair<quint32, int>> waiting;
    for (auto printed = day.printedAtMs.cbegin(); printed != day.printedAtMs.cend(); ++printed)
        if (printed.value() <= atMs && takenAtMs.value(printed.key(), atMs + 1) > atMs)
            waiting.append({printOrder.value(printed.key()), printed.key()});
    std::sort(waiting.begin(), waiting.end());
    for (const auto &[order, ticket] : waiting)
        office.waiting.append(OfficeNow::Waiting{quint8(day.buttonOf.value(ticket) - 1),
                                                 {order, day.printedAtMs.value(ticket)}});
    for (quint8 counter = 0; counter < OfficeNow::counterCount; ++counter) {
        OfficeNow::Clerk &clerk = office.clerks[counter];
        clerk.present = true;
        if (clerk.lastTakeMs <= 0)
            continue;
        // A customer for this counter who waited untaken since its latest take, until
        // another counter took him, kept the clerk busy till shortly before; of those
        // still waiting, the play itself reads it.
        for (auto taken = takenAtMs.cbegin(); taken != takenAtMs.cend(); ++taken) {
            const qint64 printed = day.printedAtMs.value(taken.key(), atMs);
            if (taken.value() > atMs ||
                !day.routing.serves(counter, quint8(day.buttonOf.value(taken.key()) - 1)))
                continue;
            const qint64 from = std::max(printed, clerk.lastTakeMs);
            if (taken.value() - from >= OfficeForecast::takenWithinMs)
                clerk.busyThroughMs =
                    std::max(clerk.busyThroughMs, taken.value() - OfficeForecast::takenWithinMs);
        }
    }
    return office;
}

std::vector<qint64> EstimateFloor::playedWaits(int ticket, qint64 printedAt, quint8 queue) const {
    const qint64 takenAt = takenAtMs.value(ticket, -1);
    if (takenAt < 0 || takenAt > printedAt)
        return OfficeForecast(officeAt(printedAt), pace)
            .waits(queue, printOrder.value(ticket), plays, quint32(ticket));
    // A free clerk took the ticket before the printer said it printed it (a slow printer
    // answers late): the server knew, and what is left is its call going out.
    std::mt19937 random{quint32(ticket)};
    std::vector<qint64> waits;
    for (int play = 0; play < plays; ++play)
        waits.push_back(std::max<qint64>(0, pace.callDelay.draw(random) - (printedAt - takenAt)));
    return waits;
}

std::optional<EstimateFloor::Judged> EstimateFloor::judge(int ticket, double waitSeconds) const {
    const qint64 printedAt = day.printedAtMs.value(ticket, -1);
    const int button = day.buttonOf.value(ticket);
    if (printedAt < 0 || button < 1)
        return std::nullopt;
    const std::vector<qint64> waits = playedWaits(ticket, printedAt, quint8(button - 1));
    if (waits.empty())
        return std::nullopt;
    const auto offBy = [&waits](int minutes) {
        double sum = 0;
        for (const qint64 wait : waits)
            sum += std::abs(minutes * 60.0 - double(wait) / 1000);
        return sum;
    };
    // The absolute error is least at the median; of the whole minutes, at one of the two
    // beside it.
    std::vector<qint64> sorted = waits;
    const auto middle = sorted.begin() + qsizetype(sorted.size() / 2);
    std::nth_element(sorted.begin(), middle, sorted.end());
    const int below = int(std::floor(double(*middle) / 60000));
    const int best = offBy(below) <= offBy(below + 1) ? below : below + 1;
    Judged judged;
    judged.errorSeconds = std::abs(best * 60 - waitSeconds);
    const qint64 calledBy = day.lastTakesMs - printedAt + pace.callDelay.median();
    // Over the plays that called the ticket within the day; over all, should none.
    for (const qint64 latest : {calledBy, std::numeric_limits<qint64>::max()}) {
        double sum = 0;
        double squares = 0;
        int count = 0;
        for (const qint64 wait : waits) {
            if (wait > latest)
                continue;
            const double error = std::abs(best * 60.0 - double(wait) / 1000);
            sum += error;
            squares += error * error;
            ++count;
        }
        if (count == 0)
            continue;
        judged.expectedErrorSeconds = sum / count;
        judged.expectedVariance = std::max(0.0, squares / count - std::pow(sum / count, 2));
        break;
    }
    return judged;
}
