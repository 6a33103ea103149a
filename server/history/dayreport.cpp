#include "server/history/dayreport.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {
// From a CTE `keyed` of rows (k, wait, hour): the median and the 90th percentile
// (nearest rank) of the waits per key, and the busiest hour per key. `hourRows` picks
// the rows that count for the busiest hour.
QString waitAndHourCtes(const QString &hourRows) {
    return QStringLiteral(
               "ranked AS (SELECT k, wait, row_number() OVER (PARTITION BY k ORDER BY wait) AS "
               "rn, count(*) OVER (PARTITION BY k) AS n FROM keyed WHERE wait IS NOT NULL), "
               "waits AS (SELECT k, avg(CASE WHEN rn IN ((n + 1) / 2, (n + 2) / 2) THEN wait "
               "END) / 1000.0 AS median, max(CASE WHEN rn = (9 * n + 9) / 10 THEN wait END) / "
               "1000.0 AS p90 FROM ranked GROUP BY k), "
               "hours AS (SELECT k, hour, count(*) AS tickets, row_number() OVER (PARTITION BY "
               "k ORDER BY count(*) DESC, hour) AS rn FROM keyed WHERE %1 GROUP BY k, hour) ")
        .arg(hourRows);
}

const QString waitAndHourColumns =
    QStringLiteral("w.median, w.p90, h.hour, h.tickets FROM counts c LEFT JOIN waits w ON w.k = "
                   "c.k LEFT JOIN hours h ON h.k = c.k AND h.rn = 1 ");

// Every ticket issued that day, once under its service and once under the total (-1).
const QString servicesQuery =
    QStringLiteral(
        "WITH tickets AS (SELECT i.queue AS queue, CAST(substr(i.at, 12, 2) AS INTEGER) AS hour, "
        "(SELECT min(t.ms) FROM events t WHERE t.issue = i.id AND t.kind = 'taken') - i.ms AS "
        "wait, EXISTS (SELECT 1 FROM events d WHERE d.issue = i.id AND d.kind = 'deleted') AS "
        "deleted FROM events i WHERE i.kind = 'issued' AND i.day = ?), "
        "keyed AS (SELECT queue AS k, hour, wait, deleted FROM tickets UNION ALL "
        "SELECT -1, hour, wait, deleted FROM tickets), "
        "counts AS (SELECT k, count(*) AS issued, count(wait) AS served, sum(deleted) AS deleted "
        "FROM keyed GROUP BY k), ") +
    waitAndHourCtes(QStringLiteral("1")) +
    QStringLiteral("SELECT c.k, c.issued, c.served, c.deleted, ") + waitAndHourColumns +
    QStringLiteral("ORDER BY c.k = -1, c.k");

// Everything the clerks did that day; the wait of a taken ticket is counted for the
// counter that took it.
const QString countersQuery =
    QStringLiteral(
        "WITH keyed AS (SELECT e.counter AS k, e.kind AS kind, e.sent AS sent, "
        "CAST(substr(e.at, 12, 2) AS INTEGER) AS hour, CASE WHEN e.kind = 'taken' THEN e.ms - "
        "(SELECT i.ms FROM events i WHERE i.id = e.issue) END AS wait FROM events e "
        "WHERE e.day = ? AND e.counter IS NOT NULL), "
        "counts AS (SELECT k, sum(kind = 'taken') AS served, sum(kind = 'called') AS called, "
        "sum(kind = 'repeated') AS repeated, sum(kind = 'deleted') AS deleted, "
        "sum(kind = 'announced' AND sent = 1) AS announced FROM keyed GROUP BY k), ") +
    waitAndHourCtes(QStringLiteral("kind = 'taken'")) +
    QStringLiteral("SELECT c.k, c.served, c.called, c.repeated, c.deleted, c.announced, ") +
    waitAndHourColumns + QStringLiteral("ORDER BY c.k");

std::optional<double> optionalSeconds(const QVariant &value) {
    if (value.isNull())
        return std::nullopt;
    return value.toDouble();
}

// Reads the four trailing columns from `first` on.
void readWaitAndHour(const QSqlQuery &query, int first, DayReport::WaitTimes &wait,
                     DayReport::BusiestHour &busiest) {
    wait.median = optionalSeconds(query.value(first));
    wait.p90 = optionalSeconds(query.value(first + 1));
    if (!query.value(first + 2).isNull())
        busiest = {query.value(first + 2).toInt(), query.value(first + 3).toInt()};
}

bool run(QSqlQuery &query, const QString &statement, QDate day, QString &error) {
    if (query.prepare(statement)) {
        query.addBindValue(day.toString(Qt::ISODate));
        if (query.exec())
            return true;
    }
    error = query.lastError().text();
    return false;
}
} // namespace

std::optional<DayReport> readDayReport(const QSqlDatabase &db, QDate day, QString &error) {
    DayReport report;
    report.day = day;
    QSqlQuery query(db);
    if (!run(query, servicesQuery, day, error))
        return std::nullopt;
    while (query.next()) {
        DayReport::Service service;
        service.index = query.value(0).toInt();
        service.issued = query.value(1).toInt();
        service.served = query.value(2).toInt();
        service.deleted = query.value(3).toInt();
        service.waiting = service.issued - service.served;
        readWaitAndHour(query, 4, service.wait, service.busiest);
        report.services.append(service);
    }
    if (!run(query, countersQuery, day, error))
        return std::nullopt;
    while (query.next()) {
        DayReport::Counter counter;
        counter.index = query.value(0).toInt();
        counter.served = query.value(1).toInt();
        counter.called = query.value(2).toInt();
        counter.repeated = query.value(3).toInt();
        counter.deleted = query.value(4).toInt();
        counter.announced = query.value(5).toInt();
        readWaitAndHour(query, 6, counter.wait, counter.busiest);
        report.counters.append(counter);
    }
    return report;
}
