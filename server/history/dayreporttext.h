// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/history/dayreport.h"

#include <QString>

struct OfficeNames;
struct ReportTable;

// The day's figures as the --report option prints them: the same tables as the
// statistics page, aligned in columns, each followed by a legend of what its columns
// count.
QString dayReportText(const DayReport &report, const OfficeNames &names);

// One table as the report prints it: its title, its rows aligned, its legend.
QString reportTableText(const ReportTable &table);
