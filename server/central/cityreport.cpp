// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/central/cityreport.h"

#include "server/central/centraldatabase.h"

#include <map>
#include <QSqlQuery>

namespace {
// Every ticket issued that day in any office, with what became of it: the time of the
// first announcement of its call that went out, whether a counter took it from the
// queue, whether a counter deleted its call, whether one sent its customer on. An
// office's sequence only goes up, so the events of a day's tickets are those whose issue
// lies between the day's first and last issued event of that office: one index range per
// office, so the time goes with the day's tickets, not with the days in the table. A
// ticket's events never come before its issue, though they may come after it (called
// after midnight, they still count on the day), so they are sought only in the
// months from that day on. The first announcement is the one earliest in the sequence,
// found without sorting as the least (seq, ms) pair.
const QString ticketsQuery = QStringLiteral(
    "WITH issued AS (SELECT office, origin, seq, ms, at FROM calling.events "
    "WHERE day = CAST(? AS date) AND kind = 'issued'), "
    "linked AS (SELECT r.office, l.* FROM (SELECT office, min(seq) AS low, max(seq) AS high "
    "FROM issued GROUP BY office) r CROSS JOIN LATERAL (SELECT e.issue_origin, e.issue_seq, "
    "(min(ARRAY[e.seq, e.ms]) FILTER (WHERE e.kind = 'announced' AND e.sent = 1))[2] AS "
    "first_call, bool_or(e.kind = 'taken') AS taken, bool_or(e.kind = 'deleted') AS deleted, "
    "bool_or(e.kind = 'transferred') AS transferred "
    "FROM calling.events e WHERE e.office = r.office AND e.day >= CAST(? AS date) AND "
    "e.issue_seq BETWEEN r.low AND r.high GROUP BY e.issue_origin, e.issue_seq) l) "
    "SELECT i.office, coalesce(o.name, ''), i.ms, CAST(extract(hour FROM i.at) AS integer), "
    "l.first_call, coalesce(l.taken, false), coalesce(l.deleted, false), "
    "coalesce(l.transferred, false) FROM issued i "
    "LEFT JOIN linked l ON l.office = i.office AND l.issue_origin = i.origin AND "
    "l.issue_seq = i.seq LEFT JOIN calling.offices o ON o.office = i.office");

struct Tally {
    QString name;
    DayReport::Service figures;
    QList<double> waits;
    HourCounts hours;

    void add(qint64 issuedMs, int hour, const QVariant &firstCall, bool taken, bool deleted,
             bool transferred) {
        ++figures.issued;
        figures.taken += taken;
        figures.deleted += deleted;
        figures.transferred += transferred;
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
    // Compiling the query would cost more than running it.
    query.exec(QStringLiteral("SET jit = off"));
    query.prepare(ticketsQuery);
    const QString dayText = day.toString(Qt::ISODate);
    query.addBindValue(dayText);
    query.addBindValue(dayText);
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
        const bool transferred = query.value(7).toBool();
        Tally &office = offices[query.value(0).toString()];
        office.name = query.value(1).toString();
        for (Tally *tally : {&office, &city})
            tally->add(issuedMs, hour, query.value(4), taken, deleted, transferred);
    }
    CityReport report;
    report.day = day;
    for (const auto &[code, tally] : offices)
        report.offices.append({code, tally.name, tally.finished()});
    report.city = city.finished();
    return report;
}
