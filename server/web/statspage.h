// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/core/officenames.h"
#include "server/history/dayreporttables.h"
#include "server/web/dayfigures.h"

#include <QByteArray>

// The statistics page of one day: tickets per service and per hour as charts, the same
// tables as the --report text (services, what each counter did, the counters' times)
// with a legend of what their columns count, and links to the neighbouring days within
// the days the history holds and to the day's events as CSV. Names are escaped. The page
// fits a phone's width: charts scale, and tables turn into one card per row.
QByteArray statsPage(const DayFigures &figures, const OfficeNames &names);

// Another page in the statistics page's style: a title, a line under it (escaped here), a
// chart (inline SVG) with its caption, then the tables with their legends.
QByteArray reportTablesPage(const QString &title, const QString &lead, const QString &chartCaption,
                            const QString &chartSvg, const QList<ReportTable> &tables);
