// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/central/cityreport.h"
#include "server/history/dayreporttables.h"

#include <QString>

// The city's day as a table of the office report's ticket columns, one row per office and
// one for the city; as text for the console, and as CSV for a spreadsheet.
ReportTable cityReportTable(const CityReport &report);
// "VH-1 Városháza": the office's code and name, a control character in the name shown
// as '?'.
QString officeLabel(const CityReport::Office &office);
// "Város – 2026-03-05", the table and its legend.
QString cityReportText(const CityReport &report);
// One line per office and one for the city ("*"), the figures as plain numbers (waits in
// seconds), with a header line.
QString cityReportCsv(const CityReport &report);
