// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/central/centraltimes.h"
#include "server/central/connectioninfo.h"

#include <optional>
#include <QString>

// central.ini in the working folder: where this office ships its history and who it is.
//   connection=host=city.example dbname=city user=office_a sslmode=verify-full
//   office=A-12
//   name=Városháza
//   report_connection=host=city.example dbname=city user=city_report
//   timeout=10
// report_connection (the reporting login, for the city's report) is optional and only
// needed where the city's report is read; timeout (seconds) is how long the centre may
// take before it counts as not answering.
struct CentralConfig {
    static constexpr const char *fileName = "central.ini";

    ConnectionInfo connection;
    std::optional<ConnectionInfo> reportConnection;
    QString office;
    QString name;
    CentralTimes times;

    // Reads the file in `workdir`. Empty with `error` empty when there is no file (the
    // office runs alone); empty with `error` set, naming the file, when it is bad.
    static std::optional<CentralConfig> read(const QString &workdir, QString &error);
};
