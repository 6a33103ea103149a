#pragma once

#include "server/web/dayfigures.h"

#include <QByteArray>

class TextTables;

// The statistics page of one day: tickets per service and per hour as charts, the
// waiting times and the served tickets per service, what each counter did, and links to
// the other days and to the day's events as CSV. Service and counter names come from
// the server's text tables and are escaped.
QByteArray statsPage(const DayFigures &figures, const TextTables &texts);
