// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/central/cityreportcommand.h"

#include "server/central/centralconfig.h"
#include "server/central/cityreportsource.h"
#include "server/central/cityreporttext.h"
#include "server/history/reportcommand.h"

#include <QDir>

// Turns a day and a working directory into a printed report, stopping at the first step that
// fails. The day is checked before the configuration is read, and the configuration before the
// database is contacted, so code 2 means the database was not asked for anything. `out` is written
// only once a whole report is in hand, so a failed run leaves no partial table or CSV there.
int runCityReport(const QString &workdir, const QString &dayText, bool csv, QTextStream &out,
                  QTextStream &err) {
    const std::optional<QDate> day = reportDay(dayText, err);
    if (!day)
        return 2;
    QString error;
    const std::optional<CentralConfig> config = CentralConfig::read(workdir, error);
    if (!config) {
        // An empty `error` is taken to mean that there is no file at all; otherwise its text is
        // printed as it stands.
        err << (error.isEmpty() ? QStringLiteral("No %1 in %2: it names the city's database.")
                                      .arg(QString::fromLatin1(CentralConfig::fileName),
                                           QDir::toNativeSeparators(workdir))
                                : error)
            << '\n';
        return 2;
    }
    if (!config->reportConnection) {
        err << QDir(workdir).filePath(QString::fromLatin1(CentralConfig::fileName))
            << ": no report_connection= line naming the city's reporting login.\n";
        return 2;
    }
    CityReportSource source;
    const std::optional<CityReport> report = source.read(*config, *day, error);
    if (!report) {
        err << "Cannot read the city's database: " << error << ".\n";
        return 1;
    }
    out << (csv ? cityReportCsv(*report) : cityReportText(*report));
    return 0;
}
