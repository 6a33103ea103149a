#pragma once

#include "server/history/dayreport.h"

#include <QString>

// The day's figures as two aligned tables, per service and per counter, as the
// --report option prints them. Services and counters are numbered as people see them
// (1 to 8); waits are minutes and seconds.
QString dayReportText(const DayReport &report);

// A waiting time as minutes and seconds ("3:05"), "-" when there is none.
QString waitDurationText(const std::optional<double> &seconds);
