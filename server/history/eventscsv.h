// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QTextStream>

// Writes every event of the day as CSV for a spreadsheet, one line each in the order
// they happened, after a header line: time, event, ticket number, service and counter
// (1 to 8), tickets waiting ahead at issue, whether the message went out (printer or
// displays), announcements left, and when the ticket was issued. Returns false with
// `error` set when the history can't be read.
bool writeEventsCsv(const QSqlDatabase &db, QDate day, QTextStream &out, QString &error);
