// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QTextStream>

// The --city-report and --city-report-csv commands: the figures of one day (today, or
// `dayText` as YYYY-MM-DD) for every office, read from the city's database that
// central.ini in `workdir` names, through its reporting login. Returns the exit code:
// 0, 1 when the database can't be read, 2 for a bad date or a missing or bad file.
int runCityReport(const QString &workdir, const QString &dayText, bool csv, QTextStream &out,
                  QTextStream &err);
