// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/history/dayreporttext.h"

#include "server/history/dayreporttables.h"

#include <algorithm>
#include <QStringList>

namespace {
// The first column left-aligned, the others right-aligned, two spaces apart.
QString alignedTable(const ReportTable &table) {
    QStringList header;
    for (const ReportColumn &column : table.columns)
        header.append(column.heading);
    // The headings go in as the first row, so they are measured and padded like the cells and a
    // column is never narrower than its heading.
    QList<QStringList> rows{header};
    rows += table.rows;
    // One width per heading, so no row may hold more cells than the table has columns; the loops
    // below index this list by the row's cells. A shorter row does no harm.
    QList<qsizetype> widths(header.size(), 0);
    for (const QStringList &row : rows)
        for (qsizetype column = 0; column < row.size(); ++column)
            widths[column] = std::max(widths[column], row[column].size());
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

QString legend(const ReportTable &table) {
    QString text;
    for (const ReportColumn &column : table.columns)
        text += QStringLiteral("  ") + column.heading + QStringLiteral(": ") + column.meaning +
                QLatin1Char('\n');
    return text;
}
} // namespace

QString dayReportText(const DayReport &report, const OfficeNames &names) {
    QString text = dayReportTitle(report.day) + QStringLiteral("\n");
    // This sentence does not end the report: the counters' tables still follow it if any counter
    // was active that day.
    if (report.services.isEmpty())
        text += QLatin1Char('\n') + noTicketsText() + QLatin1Char('\n');
    for (const ReportTable &table : dayReportTables(report, names))
        text += QLatin1Char('\n') + reportTableText(table);
    return text;
}

// The aligned rows already end with a line break, so the one added after them leaves an empty line
// before the legend.
QString reportTableText(const ReportTable &table) {
    return table.title + QLatin1Char('\n') + alignedTable(table) + QLatin1Char('\n') +
           legend(table);
}
