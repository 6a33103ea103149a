// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/web/httpanswer.h"

#include <QDate>

class CityReportSource;
#include <QString>

// The city's page (/city): the figures of one day for every office, as --city-report
// prints them, with a chart of the offices' median waits. Read from the city's database
// through the reporting login that central.ini in `workdir` names, by `source`'s shared
// connection, on the city's own thread beside the statistics.
HttpAnswer cityPageAnswer(const QString &workdir, QDate day, CityReportSource &source);
