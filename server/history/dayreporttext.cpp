#include "server/history/dayreporttext.h"

#include <algorithm>
#include <QStringList>

QString waitDurationText(const std::optional<double> &seconds) {
    if (!seconds)
        return QStringLiteral("-");
    const qint64 whole = qRound64(*seconds);
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

namespace {

QString hour(const DayReport::BusiestHour &busiest) {
    if (busiest.hour < 0)
        return QStringLiteral("-");
    return QStringLiteral("%1:00-%2:00 (%3)")
        .arg(busiest.hour, 2, 10, QLatin1Char('0'))
        .arg(busiest.hour + 1, 2, 10, QLatin1Char('0'))
        .arg(busiest.tickets);
}

// The first column left-aligned, the others right-aligned, two spaces apart.
QString alignedTable(const QList<QStringList> &rows) {
    QList<qsizetype> widths;
    for (const QStringList &row : rows)
        for (qsizetype column = 0; column < row.size(); ++column) {
            if (widths.size() <= column)
                widths.append(0);
            widths[column] = std::max(widths[column], row[column].size());
        }
    QString text;
    for (const QStringList &row : rows) {
        QStringList cells;
        for (qsizetype column = 0; column < row.size(); ++column)
            cells.append(column == 0 ? row[column].leftJustified(widths[column])
                                     : row[column].rightJustified(widths[column]));
        text += cells.join(QStringLiteral("  ")) + QLatin1Char('\n');
    }
    return text;
}
} // namespace

QString dayReportText(const DayReport &report) {
    QString text = QStringLiteral("Tickets of %1\n\n").arg(report.day.toString(Qt::ISODate));
    if (report.services.isEmpty())
        return text + QStringLiteral("No tickets were issued.\n");

    QList<QStringList> services{{"Service", "Issued", "Served", "Deleted", "Waiting", "Median wait",
                                 "90% wait", "Busiest hour"}};
    for (const DayReport::Service &service : report.services)
        services.append(
            {service.index < 0 ? QStringLiteral("All") : QString::number(service.index + 1),
             QString::number(service.issued), QString::number(service.served),
             QString::number(service.deleted), QString::number(service.waiting),
             waitDurationText(service.wait.median), waitDurationText(service.wait.p90),
             hour(service.busiest)});
    text += alignedTable(services);

    if (report.counters.isEmpty())
        return text;
    QList<QStringList> counters{{"Counter", "Served", "Called", "Repeated", "Deleted", "Announced",
                                 "Median wait", "90% wait", "Busiest hour"}};
    for (const DayReport::Counter &counter : report.counters)
        counters.append({QString::number(counter.index + 1), QString::number(counter.served),
                         QString::number(counter.called), QString::number(counter.repeated),
                         QString::number(counter.deleted), QString::number(counter.announced),
                         waitDurationText(counter.wait.median), waitDurationText(counter.wait.p90),
                         hour(counter.busiest)});
    return text + QLatin1Char('\n') + alignedTable(counters);
}
