// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/web/citypage.h"

#include "server/central/centralconfig.h"
#include "server/central/cityreportsource.h"
#include "server/central/cityreporttext.h"
#include "server/web/barchart.h"
#include "server/web/statspage.h"

#include <microhttpd.h>

namespace {
// Heading of the 503 answer, used when the configuration is usable but the day's report can't be
// read.
const QString unavailable = QStringLiteral("A város adatai nem olvashatók");

QString title(QDate day) {
    return QStringLiteral("Város – ") + day.toString(Qt::ISODate);
}

QByteArray page(const CityReport &report) {
    QList<Bar> waits;
    // An office with no median still gets its bar, of length 0, so the chart has one bar for each
    // office of the report.
    for (const CityReport::Office &office : report.offices)
        waits.append({officeLabel(office), int(qRound(office.figures.wait.median.value_or(0)))});
    // With no offices the lead is the no-tickets text and the chart an empty string; the table is
    // built either way.
    const QString lead = report.offices.isEmpty() ? noTicketsText()
                                                  : QStringLiteral("%1 iroda, %2 kiadott sorszám")
                                                        .arg(report.offices.size())
                                                        .arg(report.city.issued);
    const QString chartTitle = QStringLiteral("Várakozás irodánként (medián, másodperc)");
    return reportTablesPage(title(report.day), lead, chartTitle,
                            report.offices.isEmpty() ? QString() : barChartSvg(chartTitle, waits),
                            {cityReportTable(report)});
}
} // namespace

// The configuration is read anew for each request. Without one that has a report connection the
// answer is 404 and the database is not tried; a failed read of the report gives 503.
HttpAnswer cityPageAnswer(const QString &workdir, QDate day, CityReportSource &source) {
    QString error;
    const std::optional<CentralConfig> config = CentralConfig::read(workdir, error);
    // An empty error text is taken to mean that the file was read but names no reporting
    // connection, so the fixed sentence is shown instead.
    if (!config || !config->reportConnection)
        return HttpAnswer::message(
            MHD_HTTP_NOT_FOUND, QStringLiteral("Nincs városi adatbázis"),
            error.isEmpty() ? QStringLiteral("A central.ini nem ad meg report_connection sort.")
                            : error);
    const std::optional<CityReport> report = source.read(*config, day, error);
    if (!report)
        return HttpAnswer::message(MHD_HTTP_SERVICE_UNAVAILABLE, unavailable, error);
    return HttpAnswer::html(MHD_HTTP_OK, page(*report));
}
