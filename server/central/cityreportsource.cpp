// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/central/cityreportsource.h"

#include "server/central/centraldatabase.h"
#include "server/history/historydatabase.h"

// Keeps one named connection open between reports. read() fails at once while the pause after a
// failure runs; otherwise connect() reuses or reopens the connection and the query runs with the
// watch armed. A failure closes the connection and starts the pause with its reason. The
// connection's name holds the object's address, so two sources alive together don't share one.
CityReportSource::CityReportSource()
    : connectionName(QStringLiteral("city-report-%1").arg(quintptr(this), 0, 16)) {}

CityReportSource::~CityReportSource() {
    disconnect();
}

void CityReportSource::disconnect() {
    openedWith.clear();
    historydatabase::close(connectionName);
}

bool CityReportSource::connect(const CentralConfig &config, QString &error) {
    // The statement time-out is part of the key, so changing either it or the place forces a new
    // connection.
    const QString place = config.reportConnection->text() + QLatin1Char(' ') +
                          QString::number(config.times.statementMs);
    if (place == openedWith && QSqlDatabase::database(connectionName, false).isOpen())
        return true;
    disconnect();
    watch = std::make_unique<StallWatch>(config.times.stallMs());
    if (!centraldatabase::open(*config.reportConnection, connectionName, config.times, *watch,
                               error)
             .isOpen()) {
        historydatabase::close(connectionName);
        return false;
    }
    openedWith = place;
    return true;
}

std::optional<CityReport> CityReportSource::read(const CentralConfig &config, QDate day,
                                                 QString &error) {
    // A default QDeadlineTimer has already expired, so the first report is not held back.
    if (!failingUntil.hasExpired()) {
        error = lastError;
        return std::nullopt;
    }
    std::optional<CityReport> report;
    if (connect(config, error)) {
        const QSqlDatabase central = QSqlDatabase::database(connectionName, false);
        // Guard and handle both end with this block, before disconnect() below closes the
        // connection by name.
        const StallWatch::Armed armed(*watch, central);
        report = readCityReport(central, day, error);
    }
    if (report)
        return report;
    if (watch && watch->cut())
        error = config.times.noAnswer();
    // The next report opens the connection afresh.
    disconnect();
    lastError = error;
    failingUntil.setRemainingTime(config.times.checkEveryMs());
    return std::nullopt;
}
