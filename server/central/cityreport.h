// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/history/dayreport.h"

#include <optional>
#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>

// The figures of one day for every office of the city and for the city as a whole, read
// from the city's database with the definitions of the office's own report: a ticket
// counts on its issue day, it is called when the first announcement of its call went
// out, and its wait runs from its issue to that announcement.
struct CityReport {
    struct Office {
        QString code;
        QString name;
        DayReport::Service figures;
    };

    QDate day;
    // The offices with tickets that day, by code.
    QList<Office> offices;
    // All of them together.
    DayReport::Service city;
};

// Reads the figures of `day`; empty with `error` set when the database can't be read.
std::optional<CityReport> readCityReport(const QSqlDatabase &central, QDate day, QString &error);
