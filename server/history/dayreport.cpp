// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/history/dayreport.h"

#include <algorithm>
#include <array>
#include <map>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// The events that belong to the day: those of the tickets issued that day, whenever they
// happened (a ticket issued before midnight and called after it counts on its issue
// day in every table), and those of no known ticket on their own day.
const QString dayEvents = QStringLiteral(
    "WITH asked(day) AS (SELECT ?), day_events AS (SELECT * FROM events WHERE issue IN "
    "(SELECT id FROM events WHERE day = (SELECT day FROM asked) AND kind = 'issued') "
    "UNION ALL SELECT * FROM events WHERE issue IS NULL AND day = (SELECT day FROM asked)) ");

// The first announcement that went out of each ticket a counter called, in the order
// they happened: the counter's calls. A call by number of a ticket the history does not
// know has no `issue` and is told apart by its number.
const QString callsQuery =
    dayEvents +
    QStringLiteral("SELECT min(id), issue, counter, ms, CAST(substr(at, 12, 2) AS INTEGER) FROM "
                   "day_events WHERE kind = 'announced' AND sent = 1 "
                   "GROUP BY coalesce(issue, -1 - ticket), counter ORDER BY 1");

// Every ticket issued that day with what became of it.
const QString ticketsQuery =
    QStringLiteral("SELECT i.id, i.queue, i.ms, CAST(substr(i.at, 12, 2) AS INTEGER), i.run, "
                   "EXISTS (SELECT 1 FROM events t WHERE t.issue = i.id AND t.kind = 'taken'), "
                   "EXISTS (SELECT 1 FROM events d WHERE d.issue = i.id AND d.kind = 'deleted') "
                   "FROM events i WHERE i.day = ? AND i.kind = 'issued' ORDER BY i.id");

// What each clerk did that day.
const QString countersQuery =
    dayEvents + QStringLiteral("SELECT counter, sum(kind = 'taken'), sum(kind = 'called'), "
                               "sum(kind = 'repeated'), sum(kind = 'deleted'), "
                               "sum(kind = 'announced' AND sent = 1) FROM day_events "
                               "WHERE counter IS NOT NULL GROUP BY counter");

// The first run of the office day the latest run belongs to: its queues are the ones the
// server holds now, or gets back at its next start today, whatever way it stopped.
const QString latestRunQuery = QStringLiteral("SELECT base FROM runs ORDER BY id DESC LIMIT 1");

struct ServiceTally {
    DayReport::Service figures;
    int waiting = 0;
    QList<double> waits;
    HourCounts hours;
};

struct CounterTally {
    DayReport::Counter figures;
    QList<double> waits;
    QList<qint64> callTimes;
    HourCounts hours;
};

struct FirstCall {
    qint64 ms = 0;
    int counter = 0;
};

// Seconds from `from` to `to`; a clock stepped back never makes it negative.
double secondsBetween(qint64 from, qint64 to) {
    return double(std::max<qint64>(0, to - from)) / 1000.0;
}

bool run(QSqlQuery &query, const QString &statement, const QVariant &day, QString &error) {
    if (query.prepare(statement)) {
        if (day.isValid())
            query.addBindValue(day);
        if (query.exec())
            return true;
    }
    error = query.lastError().text();
    return false;
}

// The first run of the office day whose queues the server holds; empty before any run.
std::optional<qint64> currentDayChain(QSqlQuery &query, QString &error, bool &ok) {
    ok = run(query, latestRunQuery, {}, error);
    if (ok && query.next())
        return query.value(0).toLongLong();
    return std::nullopt;
}

} // namespace

DayReport::Durations durationsOf(QList<double> samples) {
    if (samples.isEmpty())
        return {};
    std::sort(samples.begin(), samples.end());
    const qsizetype n = samples.size();
    const double median = n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
    return {median, samples[(9 * n + 9) / 10 - 1]};
}

std::optional<DayReport> readDayReport(const QSqlDatabase &db, QDate day, QDate today,
                                       QString &error) {
    const QVariant dayText = day.toString(Qt::ISODate);
    QSqlQuery query(db);
    query.setForwardOnly(true);

    std::map<int, CounterTally> counters;
    QHash<qint64, FirstCall> firstCalls;
    if (!run(query, callsQuery, dayText, error))
        return std::nullopt;
    while (query.next()) {
        const int counter = query.value(2).toInt();
        const qint64 ms = query.value(3).toLongLong();
        CounterTally &tally = counters[counter];
        ++tally.figures.calls;
        tally.callTimes.append(ms);
        tally.hours.add(query.value(4).toInt());
        // A ticket another counter calls later keeps its first call.
        const qint64 issue = query.value(1).toLongLong();
        if (!query.value(1).isNull() && !firstCalls.contains(issue))
            firstCalls.insert(issue, FirstCall{ms, counter});
    }

    std::optional<qint64> chain;
    if (day == today) {
        bool ok = false;
        chain = currentDayChain(query, error, ok);
        if (!ok)
            return std::nullopt;
    }

    std::map<int, ServiceTally> services;
    ServiceTally total;
    if (!run(query, ticketsQuery, dayText, error))
        return std::nullopt;
    while (query.next()) {
        const bool taken = query.value(5).toBool();
        const auto firstCall = firstCalls.constFind(query.value(0).toLongLong());
        const bool called = firstCall != firstCalls.cend();
        const double wait = called ? secondsBetween(query.value(2).toLongLong(), firstCall->ms) : 0;
        const bool waiting = chain && query.value(4).toLongLong() >= *chain && !taken;
        for (ServiceTally *tally : {&services[query.value(1).toInt()], &total}) {
            DayReport::Service &figures = tally->figures;
            ++figures.issued;
            figures.taken += taken;
            figures.deleted += query.value(6).toBool();
            tally->waiting += waiting;
            tally->hours.add(query.value(3).toInt());
            if (called) {
                ++figures.called;
                tally->waits.append(wait);
            }
        }
        if (called)
            counters[firstCall->counter].waits.append(wait);
    }

    if (!run(query, countersQuery, dayText, error))
        return std::nullopt;
    while (query.next()) {
        DayReport::Counter &figures = counters[query.value(0).toInt()].figures;
        figures.taken = query.value(1).toInt();
        figures.calledByNumber = query.value(2).toInt();
        figures.repeated = query.value(3).toInt();
        figures.deleted = query.value(4).toInt();
        figures.announced = query.value(5).toInt();
    }

    DayReport report;
    report.day = day;
    const auto finishService = [&](int index, const ServiceTally &tally) {
        DayReport::Service service = tally.figures;
        service.index = index;
        service.neverCalled = service.issued - service.called;
        if (day == today)
            service.waitingNow = tally.waiting;
        service.wait = durationsOf(tally.waits);
        service.busiest = tally.hours.busiest();
        report.services.append(service);
    };
    for (const auto &[index, tally] : services)
        finishService(index, tally);
    if (!services.empty())
        finishService(-1, total);
    for (auto &[index, tally] : counters) {
        DayReport::Counter counter = tally.figures;
        counter.index = index;
        QList<double> gaps;
        for (qsizetype call = 1; call < tally.callTimes.size(); ++call)
            gaps.append(secondsBetween(tally.callTimes[call - 1], tally.callTimes[call]));
        counter.wait = durationsOf(tally.waits);
        counter.service = durationsOf(gaps);
        counter.busiest = tally.hours.busiest();
        report.counters.append(counter);
    }
    return report;
}
