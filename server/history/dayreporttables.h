// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/history/dayreport.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

struct OfficeNames;

// The day's figures as the tables that both the --report text and the statistics page
// show, cell for cell, so the two can never disagree: the services, what each counter
// did, and the counters' times. Services and counters go by their names from the text
// tables, durations carry their unit.

// What a column shows, and a short sentence on what it counts for the legend.
struct ReportColumn {
    QString heading;
    QString meaning;
};

struct ReportTable {
    QString title;
    QList<ReportColumn> columns;
    QList<QStringList> rows;
};

// "Statisztika – 2026-03-05"
QString dayReportTitle(QDate day);
// Said instead of the tables when no ticket was issued that day.
QString noTicketsText();
// The tables that have rows: the services when tickets were issued, the counters' two
// when any counter did anything.
QList<ReportTable> dayReportTables(const DayReport &report, const OfficeNames &names);

// A table of ticket figures with the services table's columns, one row per named group
// of tickets (a service, an office of the city), the name in `nameColumn`.
ReportTable ticketFiguresTable(const QString &title, const ReportColumn &nameColumn,
                               const QList<std::pair<QString, DayReport::Service>> &rows);

// A duration as minutes and seconds with its unit ("4:05 perc"), "–" when there is none.
QString durationText(const std::optional<double> &seconds);
