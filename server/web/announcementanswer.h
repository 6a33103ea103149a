// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/web/httpanswer.h"

#include <QStringList>

// The answer to /announcement?ticket=<n>&counter=<c>: the WAV of the display call of
// ticket n (1 to 999) at counter c (1 to 8, as people see it), joined from the samples at
// `samplePaths` (see announcementWav), at most `maxBytes` of them. 400 for a ticket or
// counter out of range (a missing one is null), 404 when there is no sample list (`samplePaths`
// empty), 500 when a listed file can't be used or the sound would be too long.
HttpAnswer announcementAnswer(const char *ticket, const char *counter,
                              const QStringList &samplePaths, int maxBytes);
