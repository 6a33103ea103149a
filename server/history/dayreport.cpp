// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/history/dayreport.h"

#include "server/history/dayreplay.h"
#include "server/history/historydatabase.h"
#include "server/history/historydayevents.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <vector>

namespace {

// The events that belong to the day: those of the tickets issued that day, whenever they
// happened (a ticket issued before midnight and called after it counts on its issue
// day in every table), and those of no known ticket on their own day.
const QString dayEvents = QStringLiteral(
    "WITH asked(day) AS (SELECT ?), day_events AS (SELECT * FROM events WHERE issue IN "
    "(SELECT id FROM events WHERE day = (SELECT day FROM asked) AND kind = 'issued') "
    "UNION ALL SELECT * FROM events WHERE issue IS NULL AND day = (SELECT day FROM asked)) ");

// Every event of the day, read once: the counters' calls and what each clerk did are
// worked out from these rows in one pass.
const QString dayEventsQuery =
    dayEvents + QStringLiteral("SELECT id, kind, issue, ticket, counter, ms, "
                               "CAST(substr(at, 12, 2) AS INTEGER), sent FROM day_events");

// Every ticket issued that day with what became of it, and its identity.
QString ticketsQuery(const QSqlDatabase &db) {
    return QStringLiteral(
               "SELECT i.id, i.queue, i.ms, CAST(substr(i.at, 12, 2) AS INTEGER), %1, "
               "EXISTS (SELECT 1 FROM events t WHERE t.issue = i.id AND t.kind = 'taken'), "
               "EXISTS (SELECT 1 FROM events d WHERE d.issue = i.id AND d.kind = 'deleted'), "
               "EXISTS (SELECT 1 FROM events s WHERE s.issue = i.id AND s.kind = 'transferred') "
               "FROM events i WHERE i.day = ? AND i.kind = 'issued' ORDER BY i.id")
        .arg(historydatabase::identityColumns(db, historydatabase::formatOf(db),
                                              QStringLiteral("i")));
}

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

// A counter's call of a ticket: the first announcement of it that went out. A call by
// number of a ticket the history does not know has no `issue` and is told apart by its
// number.
struct Call {
    qint64 id = 0;
    std::optional<qint64> issue;
    int counter = 0;
    qint64 ms = 0;
    int hour = 0;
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

// The tickets waiting now, by their identities, as the day's replay of its events has
// them: the queues the server holds, or gets back at its next start today.
bool waitingNow(const QSqlDatabase &db, QDate day, QSet<EventId> &waiting, QString &error) {
    QList<HistoryItem> events;
    if (!historydayevents::read(db, day, events, error))
        return false;
    const DayReplay replay = DayReplay::of(events);
    for (const QList<DayReplay::Waiting> &queue : replay.waiting())
        for (const DayReplay::Waiting &ticket : queue)
            waiting.insert(ticket.issue);
    return true;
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
    // Per ticket (or unknown number) and counter, its call.
    QHash<std::pair<qint64, int>, Call> calls;
    if (!run(query, dayEventsQuery, dayText, error))
        return std::nullopt;
    while (query.next()) {
        if (query.value(4).isNull())
            continue;
        const int counter = query.value(4).toInt();
        const QString kind = query.value(1).toString();
        DayReport::Counter &figures = counters[counter].figures;
        if (kind == QLatin1String("taken")) {
            ++figures.taken;
        } else if (kind == QLatin1String("called")) {
            ++figures.calledByNumber;
        } else if (kind == QLatin1String("repeated")) {
            ++figures.repeated;
        } else if (kind == QLatin1String("deleted")) {
            ++figures.deleted;
        } else if (kind == QLatin1String("transferred")) {
            ++figures.transferred;
        } else if (kind == QLatin1String("announced") && query.value(7).toInt() == 1) {
            ++figures.announced;
            const qint64 id = query.value(0).toLongLong();
            const QVariant issue = query.value(2);
            const qint64 ticket =
                issue.isNull() ? -1 - query.value(3).toLongLong() : issue.toLongLong();
            Call &call = calls[{ticket, counter}];
            if (call.id == 0 || id < call.id)
                call = {id,
                        issue.isNull() ? std::nullopt : std::optional<qint64>(issue.toLongLong()),
                        counter, query.value(5).toLongLong(), query.value(6).toInt()};
        }
    }
    // The calls in the order they happened.
    std::vector<Call> inOrder(calls.cbegin(), calls.cend());
    std::sort(inOrder.begin(), inOrder.end(),
              [](const Call &one, const Call &other) { return one.id < other.id; });
    QHash<qint64, FirstCall> firstCalls;
    for (const Call &call : inOrder) {
        CounterTally &tally = counters[call.counter];
        tally.callTimes.append(call.ms);
        tally.hours.add(call.hour);
        // A ticket another counter calls later keeps its first call; a number never
        // issued has none.
        if (call.issue && !firstCalls.contains(*call.issue)) {
            firstCalls.insert(*call.issue, FirstCall{call.ms, call.counter});
            ++tally.figures.calls;
        }
    }

    QSet<EventId> waitingTickets;
    if (day == today && !waitingNow(db, day, waitingTickets, error))
        return std::nullopt;

    std::map<int, ServiceTally> services;
    ServiceTally total;
    if (!run(query, ticketsQuery(db), dayText, error))
        return std::nullopt;
    while (query.next()) {
        const bool taken = query.value(6).toBool();
        const auto firstCall = firstCalls.constFind(query.value(0).toLongLong());
        const bool called = firstCall != firstCalls.cend();
        const double wait = called ? secondsBetween(query.value(2).toLongLong(), firstCall->ms) : 0;
        const bool waiting = waitingTickets.contains(
            {QUuid(query.value(4).toString()), query.value(5).toLongLong()});
        for (ServiceTally *tally : {&services[query.value(1).toInt()], &total}) {
            DayReport::Service &figures = tally->figures;
            ++figures.issued;
            figures.taken += taken;
            figures.deleted += query.value(7).toBool();
            figures.transferred += query.value(8).toBool();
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
