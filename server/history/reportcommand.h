// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <QDate>
#include <QString>
#include <QTextStream>

// The --report and --report-csv commands: the figures or the events of one day (today
// when `dayText` is empty, else YYYY-MM-DD) from the history in `workdir`, read-only,
// leaving no file behind. A damaged file, or one of a format this program does not know,
// is refused with a message on `err`. Returns the program's exit code: 0, 1 when there
// is no readable history, 2 for a bad date.
int runHistoryReport(const QString &workdir, const QString &dayText, bool csv, QTextStream &out,
                     QTextStream &err);

// The day a report command asks for: today when `dayText` is empty, else YYYY-MM-DD;
// empty, said on `err`, when it is not a date.
std::optional<QDate> reportDay(const QString &dayText, QTextStream &err);
