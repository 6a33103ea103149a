// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/web/statspage.h"

#include "server/central/centralbacklog.h"
#include "server/core/officenames.h"
#include "server/history/dayreporttables.h"
#include "server/web/barchart.h"
#include "server/web/htmlpage.h"

#include <algorithm>
#include <QStringList>

namespace {
// On a narrow screen (a phone, a small tablet) the tables stack: each row a card, each cell with
// its column's heading.
const QString style = QStringLiteral(
    "*{box-sizing:border-box}"
    "body{font-family:'DejaVu Sans',sans-serif;margin:0 auto;padding:1em;max-width:1100px;"
    "color:#1d2733;background:#f5f7fa}"
    "h1{margin:.2em 0;font-size:1.6em}h2{margin:1.4em 0 .4em}.office{margin:0;color:#4a5868}"
    "nav{display:flex;flex-wrap:wrap;gap:.6em 1em;align-items:center;margin:.6em 0}"
    "a{color:#0b5cad}"
    ".charts{display:grid;grid-template-columns:repeat(auto-fit,minmax(min(100%,420px),1fr));"
    "gap:1em;align-items:start}"
    "figure{margin:0;background:#fff;padding:.6em;border:1px solid #d8dee6;min-width:0}"
    "figcaption{font-weight:bold;margin-bottom:.3em}"
    ".chart{display:block;width:100%;height:auto}.chart .bar{fill:#2f7dd1}"
    ".chart .axis{stroke:#8894a3}.chart text{font:14px 'DejaVu Sans',sans-serif;"
    "fill:#1d2733}.chart .label,.chart .column .value{text-anchor:middle}"
    ".chart .column .value{font-size:12px}"
    "table{border-collapse:collapse;background:#fff;width:100%}"
    "th,td{padding:.35em .6em;border-bottom:1px solid #d8dee6;text-align:right}"
    "th:first-child,td:first-child{text-align:left}th{background:#e8edf3}"
    ".legend{margin:.4em 0;font-size:.9em}.legend dt{font-weight:bold}"
    ".legend dd{margin:0 0 .3em 1em}.empty{font-style:italic}"
    "@media (max-width:60em){table,tbody,tr,td{display:block}thead{display:none}"
    "tr{margin:0 0 .7em;border:1px solid #d8dee6}"
    "td{display:flex;justify-content:space-between;gap:1em}"
    "td{overflow-wrap:anywhere}td::before{content:attr(data-label);text-align:left;"
    "color:#4a5868}"
    "td:first-child{font-weight:bold;background:#e8edf3}td:first-child::before{content:none}}");

// Content and attributes go in as they are, so the caller escapes them; attributes bring their own
// leading space, as in " class=\"office\"".
QString element(const QString &tag, const QString &content, const QString &attributes = {}) {
    return QLatin1Char('<') + tag + attributes + QLatin1Char('>') + content + QStringLiteral("</") +
           tag + QLatin1Char('>');
}

// Builds heading row, body and legend from the same column list, so they stay in the same order.
// The legend is a closed details element, which the reader opens when needed.
QString tableHtml(const ReportTable &table) {
    QString head;
    for (const ReportColumn &column : table.columns)
        head += element(QStringLiteral("th"), column.heading.toHtmlEscaped());
    QString body;
    for (const QStringList &cells : table.rows) {
        QString row;
        // Each cell carries its column's heading in data-label, which the narrow layout shows
        // before the value once the heading row is hidden. value(i) gives an empty heading for a
        // cell beyond the last column, where indexing would be out of range.
        for (qsizetype i = 0; i < cells.size(); ++i)
            row += element(QStringLiteral("td"), cells[i].toHtmlEscaped(),
                           QStringLiteral(" data-label=\"") +
                               table.columns.value(i).heading.toHtmlEscaped() + QLatin1Char('"'));
        body += element(QStringLiteral("tr"), row);
    }
    QString legend;
    for (const ReportColumn &column : table.columns)
        legend += element(QStringLiteral("dt"), column.heading.toHtmlEscaped()) +
                  element(QStringLiteral("dd"), column.meaning.toHtmlEscaped());
    return element(QStringLiteral("h2"), table.title.toHtmlEscaped()) +
           element(QStringLiteral("table"),
                   element(QStringLiteral("thead"), element(QStringLiteral("tr"), head)) +
                       element(QStringLiteral("tbody"), body)) +
           element(
               QStringLiteral("details"),
               element(QStringLiteral("summary"), QStringLiteral("Mit számolnak az oszlopok?")) +
                   element(QStringLiteral("dl"), legend),
               QStringLiteral(" class=\"legend\""));
}

// The caption is escaped here, but the SVG goes in as markup and must come ready made.
QString figure(const QString &caption, const QString &svg) {
    return element(QStringLiteral("figure"),
                   element(QStringLiteral("figcaption"), caption.toHtmlEscaped()) + svg);
}

QString dayLink(QDate day, const QString &text) {
    return QStringLiteral("<a href=\"/stats?date=") + day.toString(Qt::ISODate) +
           QStringLiteral("\">") + text.toHtmlEscaped() + QStringLiteral("</a>");
}

// Links to the day before and after, never past the days the history holds (its first
// day to today); from a day outside them, the links lead back inside.
QString neighbourLinks(const DayFigures &figures) {
    // With a history from the 3rd to today, the 10th: the 3rd gets only a next link and the 10th
    // only a previous one. From the 20th the previous link leads to the 10th, and from the 1st the
    // next link leads to the 3rd.
    const QDate last = figures.today;
    // Without a valid first day the range shrinks to today alone; the minimum keeps it in order
    // should the first day lie after today.
    const QDate first = figures.firstDay.isValid() ? std::min(figures.firstDay, last) : last;
    QString links;
    if (figures.day > first)
        links += dayLink(std::min(figures.day.addDays(-1), last), QStringLiteral("← előző nap"));
    if (figures.day < last)
        links +=
            dayLink(std::max(figures.day.addDays(1), first), QStringLiteral("következő nap →"));
    return links;
}

// Needs a report: the caller must have checked that figures.report is set, as it is read here
// unconditionally.
QString charts(const DayFigures &figures, const OfficeNames &names) {
    QList<Bar> perService;
    // A service whose index has no name in the office's list gets no bar, since the label is
    // looked up by that index.
    for (const DayReport::Service &service : figures.report->services)
        if (service.index >= 0 && service.index < int(names.services.size()))
            perService.append({names.serviceLabel(service.index), service.issued});
    // From the first to the last hour with tickets, and at least a working day's eight.
    const auto &hours = figures.issuedPerHour;
    constexpr int shownHours = 8;
    int first = 0;
    int last = int(hours.size()) - 1;
    // Both loops stop where first and last meet, so hours without a single ticket do not run them
    // out of the array.
    while (first < last && hours[first] == 0)
        ++first;
    while (last > first && hours[last] == 0)
        --last;
    // Widens a short span to eight hours, towards the evening first and then back towards the
    // morning if the day ends. With 24 hours, tickets from 9 to 11 show 9 to 16; tickets from 20
    // to 22 give last 23 and so first 16. A longer span, such as 8 to 19, stays as it is.
    last = std::min(int(hours.size()) - 1, std::max(last, first + shownHours - 1));
    first = std::max(0, std::min(first, last - shownHours + 1));
    QList<Bar> perHour;
    for (int hour = first; hour <= last; ++hour)
        perHour.append({QStringLiteral("%1:00").arg(hour), hours[hour]});
    // Each title is used twice, as the visible caption and inside the chart's SVG.
    const QString perServiceTitle = QStringLiteral("Sorszámok szolgáltatásonként");
    const QString perHourTitle = QStringLiteral("Sorszámok óránként");
    return QStringLiteral("<div class=\"charts\">") +
           figure(perServiceTitle, barChartSvg(perServiceTitle, perService)) +
           figure(perHourTitle, columnChartSvg(perHourTitle, perHour)) + QStringLiteral("</div>");
}
} // namespace

// Puts the page together from top to bottom: title, office, navigation, the central line if there
// is one, then charts and tables. The heading and navigation come before the report is looked at,
// so even a day that cannot be read lets the visitor move on to another.
QByteArray statsPage(const DayFigures &figures, const OfficeNames &names) {
    const QString date = figures.day.toString(Qt::ISODate);
    const QString title = dayReportTitle(figures.day);
    QString body = element(QStringLiteral("h1"), title.toHtmlEscaped());
    if (!names.office.isEmpty())
        body += element(QStringLiteral("p"), names.office.toHtmlEscaped(),
                        QStringLiteral(" class=\"office\""));
    // The ISO form of the date serves as the date field's value, which HTML requires in that form,
    // and in the CSV link. The form sends it by GET, so a chosen day gets the same /stats?date=
    // address as the neighbour links.
    body += QStringLiteral("<nav>") + neighbourLinks(figures) +
            QStringLiteral("<form method=\"get\" action=\"/stats\"><input type=\"date\" "
                           "name=\"date\" aria-label=\"Nap\" value=\"") +
            date + QStringLiteral("\"> <button>Mutasd</button></form><a href=\"/stats.csv?date=") +
            date +
            QStringLiteral("\" download>Események CSV-ben</a><a href=\"/\">Hívások</a></nav>");
    // How far the city's database is behind, when the office ships to one.
    if (const QString central = centralbacklog::line(); !central.isEmpty())
        body += element(QStringLiteral("p"), central.toHtmlEscaped(),
                        QStringLiteral(" class=\"central\""));
    // Without a report the page ends here with the error; everything below dereferences the
    // report.
    if (!figures.report) {
        body += QStringLiteral("<p class=\"empty\">A nyilvántartás nem olvasható: ") +
                figures.error.toHtmlEscaped() + QStringLiteral("</p>");
        return htmlPage(title, style, body);
    }
    // A day without services gets a sentence in place of the charts, but its tables still follow.
    if (figures.report->services.isEmpty())
        body += element(QStringLiteral("p"), noTicketsText().toHtmlEscaped(),
                        QStringLiteral(" class=\"empty\""));
    else
        body += charts(figures, names);
    for (const ReportTable &table : dayReportTables(*figures.report, names))
        body += tableHtml(table);
    return htmlPage(title, style, body);
}

// Shares the style and the table markup with the day's page, so a change to either shows on both.
// Title, lead, caption and table texts are escaped on the way; chartSvg alone goes in as markup.
QByteArray reportTablesPage(const QString &title, const QString &lead, const QString &chartCaption,
                            const QString &chartSvg, const QList<ReportTable> &tables) {
    QString body =
        element(QStringLiteral("h1"), title.toHtmlEscaped()) +
        element(QStringLiteral("p"), lead.toHtmlEscaped(), QStringLiteral(" class=\"office\""));
    // An empty chart leaves out the whole block, caption included, so no empty frame shows.
    if (!chartSvg.isEmpty())
        body += QStringLiteral("<div class=\"charts\">") + figure(chartCaption, chartSvg) +
                QStringLiteral("</div>");
    for (const ReportTable &table : tables)
        body += tableHtml(table);
    return htmlPage(title, style, body);
}
