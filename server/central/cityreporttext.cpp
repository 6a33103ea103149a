// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/central/cityreporttext.h"

#include "server/central/officename.h"
#include "server/history/dayreporttext.h"

#include <QStringList>

namespace {
// Lays out one day's figures in two forms that share the same order: the offices as the report
// lists them, then the city. The console text goes through cityReportTable(), which hands labelled
// rows to the office report's own table builder, while the CSV is put together here line by line.
// A day without tickets gets no city row in either form.
const QString cityRow = QStringLiteral("Város összesen");

// A CSV field of a name or code: without control characters, a leading quote before
// what a spreadsheet would take for a formula, and quoted when it holds a separator or
// a quote.
QString csvField(const QString &name) {
    // Control characters go first: with line breaks already turned into '?', the quoting test
    // below need only look for commas and quotes.
    QString text = officename::shown(name);
    static const QString formulaStarts = QStringLiteral("=+-@");
    // The name =A,B becomes '=A,B here and, as it holds a comma, "'=A,B" in the file.
    if (!text.isEmpty() && formulaStarts.contains(text.front()))
        text.prepend(QLatin1Char('\''));
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString seconds(const std::optional<double> &value) {
    // No value gives an empty field, not 0.0, which would read as a wait of no time.
    return value ? QString::number(*value, 'f', 1) : QString();
}

QString csvLine(const QString &code, const QString &name, const DayReport::Service &figures) {
    // The order must match the header line in cityReportCsv(). A negative busiest hour means there
    // is none and leaves its field empty, since 0 is a real hour, the one after midnight.
    return QStringList{csvField(code),
                       csvField(name),
                       QString::number(figures.issued),
                       QString::number(figures.called),
                       QString::number(figures.taken),
                       QString::number(figures.deleted),
                       QString::number(figures.neverCalled),
                       seconds(figures.wait.median),
                       seconds(figures.wait.p90),
                       figures.busiest.hour < 0 ? QString() : QString::number(figures.busiest.hour),
                       QString::number(figures.busiest.tickets)}
               .join(QLatin1Char(',')) +
           QLatin1Char('\n');
}
} // namespace

QString officeLabel(const CityReport::Office &office) {
    return office.name.isEmpty()
               ? office.code
               : office.code + QStringLiteral(" ") + officename::shown(office.name);
}

ReportTable cityReportTable(const CityReport &report) {
    QList<std::pair<QString, DayReport::Service>> rows;
    for (const CityReport::Office &office : report.offices)
        rows.append({officeLabel(office), office.figures});
    // Must come after the offices, as the total closes the table.
    if (!report.offices.isEmpty())
        rows.append({cityRow, report.city});
    return ticketFiguresTable(
        QStringLiteral("Irodák"),
        {QStringLiteral("Iroda"), QStringLiteral("az iroda kódja és neve a központban")}, rows);
}

QString cityReportText(const CityReport &report) {
    QString text =
        QStringLiteral("Város – ") + report.day.toString(Qt::ISODate) + QStringLiteral("\n\n");
    if (report.offices.isEmpty())
        return text + noTicketsText() + QLatin1Char('\n');
    return text + reportTableText(cityReportTable(report));
}

QString cityReportCsv(const CityReport &report) {
    QString text = QStringLiteral("office,name,issued,called,taken,deleted,never_called,"
                                  "wait_median_s,wait_p90_s,busiest_hour,busiest_hour_tickets\n");
    for (const CityReport::Office &office : report.offices)
        text += csvLine(office.code, office.name, office.figures);
    // Without offices the file is the header line alone. The "*" passes csvField() unchanged, as
    // it is not among the characters that get a leading quote.
    if (!report.offices.isEmpty())
        text += csvLine(QStringLiteral("*"), cityRow, report.city);
    return text;
}
