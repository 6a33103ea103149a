// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/central/centralconfig.h"
#include "server/central/cityreport.h"
#include "server/central/stallwatch.h"

#include <memory>
#include <QDeadlineTimer>

// Reads the city's report through one reporting connection, opened at the first report
// and kept for the next ones, so that every view of the city shares one connection of
// the centre instead of opening its own. A centre that does not answer within its time
// is cut off, and for a few seconds after a failure the next reports fail at once with
// its reason instead of waiting again one after the other.
//
// Used on one thread only, the one that made it.
class CityReportSource {
public:
    CityReportSource();
    ~CityReportSource();
    CityReportSource(const CityReportSource &) = delete;
    CityReportSource &operator=(const CityReportSource &) = delete;

    // The figures of `day` through `config`'s report_connection= (which it must have);
    // empty with `error` set when the centre can't be read or does not answer in time.
    std::optional<CityReport> read(const CentralConfig &config, QDate day, QString &error);

private:
    bool connect(const CentralConfig &config, QString &error);
    void disconnect();

    const QString connectionName;
    // The place and time-out the open connection was made with.
    QString openedWith;
    std::unique_ptr<StallWatch> watch;
    QDeadlineTimer failingUntil;
    QString lastError;
};
