#pragma once

#include "server/core/officenames.h"
#include "server/web/dayfigures.h"

#include <QByteArray>

// The statistics page of one day with the names of a snapshot, so that it can be made
// away from the thread that owns the text tables.
QByteArray statsPageWithNames(const DayFigures &figures, const OfficeNames &names);
