// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/core/officenames.h"

#include <QString>

// The service and counter names of the text tables in `workdir` (irodak.txt and
// buttontext.txt), read only, for the --report printer. A table that is missing or
// unreadable leaves its names empty, so the report shows numbers there; no box opens.
OfficeNames readOfficeNames(const QString &workdir);
