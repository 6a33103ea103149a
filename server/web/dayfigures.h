// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/history/dayreport.h"

#include <array>
#include <optional>
#include <QByteArray>
#include <QDate>
#include <QString>

// What the statistics page shows of one day, read from the ticket history on a
// read-only connection of its own: the day's report, the tickets issued in each hour,
// and the days the history holds (its first day with events to today), so the page
// links only to days within them. `report` is empty with `error` set when the history
// can't be read.
struct DayFigures {
    QDate day;
    QDate today;
    // Invalid when the history holds no event.
    QDate firstDay;
    std::optional<DayReport> report;
    std::array<int, 24> issuedPerHour{};
    QString error;
};

DayFigures readDayFigures(const QString &historyPath, QDate day,
                          QDate today = QDate::currentDate());

// The day's events as CSV (the --report-csv format); empty with `error` set when the
// history can't be read.
std::optional<QByteArray> readEventsCsv(const QString &historyPath, QDate day, QString &error);
