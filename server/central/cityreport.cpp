// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/central/cityreport.h"

#include "server/central/centraldatabase.h"

#include <map>
#include <QSqlQuery>

namespace {
// Every ticket issued that day in any office, with what became of it: the time of the
// first announcement of its call that went out, whether a counter took it from the
// queue, whether a counter deleted its call.
const QString ticketsQuery = QStringLiteral(
    "WITH issued AS (SELECT office, file, id, ms, CAST(extract(hour FROM at) AS integer) AS hour "
    "FROM calling.events WHERE day = CAST(? AS date) AND kind = 'issued'), "
    "linked AS (SELECT e.office, e.file, e.issue, "
    "(array_agg(e.ms ORDER BY e.id) FILTER (WHERE e.kind = 'announced' AND e.sent = 1))[1] "
    "AS first_call, bool_or(e.kind = 'taken') AS taken, bool_or(e.kind = 'deleted') AS deleted "
    "FROM calling.events e JOIN issued i "
    "ON e.office = i.office AND e.file = i.file AND e.issue = i.id GROUP BY 1, 2, 3) "
    "SELECT i.office, coalesce(o.name, ''), i.ms, i.hour, l.first_call, "
    "coalesce(l.taken, false), coalesce(l.deleted, false) FROM issued i "
    "LEFT JOIN linked l ON l.office = i.office AND l.file = i.file AND l.issue = i.id "
    "LEFT JOIN calling.offices o ON o.office = i.office");

struct Tally {
    QString name;
    DayReport::Service figures;
    QList<double> waits;
    HourCounts hours;

    void add(qint64 issuedMs, int hour, const QVariant &firstCall, bool taken, bool deleted) {
        ++figures.issued;
        figures.taken += taken;
        figures.deleted += deleted;
        hours.add(hour);
        if (!firstCall.isNull()) {
            ++figures.called;
            waits.append(double(std::max<qint64>(0, firstCall.toLongLong() - issuedMs)) / 1000.0);
        }
    }
    DayReport::Service finished() const {
        DayReport::Service service = figures;
        service.neverCalled = service.issued - service.called;
        service.wait = durationsOf(waits);
        service.busiest = hours.busiest();
        return service;
    }
};
} // namespace

std::optional<CityReport> readCityReport(const QSqlDatabase &central, QDate day, QString &error) {
    QSqlQuery query(central);
    query.setForwardOnly(true);
    query.prepare(ticketsQuery);
    query.addBindValue(day.toString(Qt::ISODate));
    if (!query.exec()) {
        error = centraldatabase::reason(query.lastError());
        return std::nullopt;
    }
    std::map<QString, Tally> offices;
    Tally city;
    while (query.next()) {
        const qint64 issuedMs = query.value(2).toLongLong();
        const int hour = query.value(3).toInt();
        const bool taken = query.value(5).toBool();
        const bool deleted = query.value(6).toBool();
        Tally &office = offices[query.value(0).toString()];
        office.name = query.value(1).toString();
        for (Tally *tally : {&office, &city})
            tally->add(issuedMs, hour, query.value(4), taken, deleted);
    }
    CityReport report;
    report.day = day;
    for (const auto &[code, tally] : offices)
        report.offices.append({code, tally.name, tally.finished()});
    report.city = city.finished();
    return report;
}
