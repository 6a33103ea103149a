#include "server/web/statspage.h"

#include "common/codepage.h"
#include "server/core/texttables.h"
#include "server/history/dayreporttext.h"
#include "server/web/barchart.h"
#include "server/web/counterlabel.h"
#include "server/web/htmlpage.h"

#include <algorithm>
#include <QStringList>

namespace {
const QString style = QStringLiteral(
    "body{font-family:'DejaVu Sans',sans-serif;margin:0 auto;padding:1em;max-width:1100px;"
    "color:#1d2733;background:#f5f7fa}"
    "h1{margin:.2em 0}h2{margin-top:1.4em}nav{display:flex;flex-wrap:wrap;gap:.8em;"
    "align-items:center;margin:.6em 0}"
    "a{color:#0b5cad}table{border-collapse:collapse;background:#fff;margin:.4em 0;"
    "min-width:60%}th,td{padding:.35em .7em;border-bottom:1px solid #d8dee6;text-align:right}"
    "th:first-child,td:first-child,.counters td:nth-child(2),.counters th:nth-child(2){"
    "text-align:left}th{background:#e8edf3}"
    ".charts{display:grid;grid-template-columns:repeat(auto-fit,minmax(460px,1fr));gap:1em}"
    "figure{margin:0;background:#fff;padding:.6em;border:1px solid #d8dee6}"
    "figcaption{font-weight:bold;margin-bottom:.3em}"
    ".chart{width:100%;height:auto}.chart .bar{fill:#2f7dd1}.chart .axis{stroke:#8894a3}"
    ".chart text{font:18px 'DejaVu Sans',sans-serif;text-anchor:middle;fill:#1d2733}"
    ".empty{font-style:italic}.table-wrap{overflow-x:auto}");

QString serviceName(const TextTables &texts, int index) {
    const QString name = fromCodepage(texts.buttonText(index, 0)).trimmed();
    return name.isEmpty() ? QString::number(index + 1)
                          : QStringLiteral("%1. %2").arg(index + 1).arg(name);
}

QString row(const QStringList &cells, const QString &tag = QStringLiteral("td")) {
    QString html = QStringLiteral("<tr>");
    for (const QString &cell : cells)
        html += QLatin1Char('<') + tag + QLatin1Char('>') + cell.toHtmlEscaped() +
                QStringLiteral("</") + tag + QLatin1Char('>');
    return html + QStringLiteral("</tr>");
}

// `kind` is the table's class: "services" or "counters".
QString table(const QString &kind, const QStringList &header, const QList<QStringList> &rows) {
    QString html = QStringLiteral("<div class=\"table-wrap\"><table class=\"") + kind +
                   QStringLiteral("\"><thead>") + row(header, QStringLiteral("th")) +
                   QStringLiteral("</thead><tbody>");
    for (const QStringList &cells : rows)
        html += row(cells);
    return html + QStringLiteral("</tbody></table></div>");
}

QString figure(const QString &caption, const QString &svg) {
    return QStringLiteral("<figure><figcaption>") + caption.toHtmlEscaped() +
           QStringLiteral("</figcaption>") + svg + QStringLiteral("</figure>");
}

QString dayLink(QDate day, const QString &text) {
    return QStringLiteral("<a href=\"/stats?date=") + day.toString(Qt::ISODate) +
           QStringLiteral("\">") + text.toHtmlEscaped() + QStringLiteral("</a>");
}

QString charts(const DayFigures &figures, const TextTables &texts) {
    QList<Bar> perService;
    for (const DayReport::Service &service : figures.report->services)
        if (service.index >= 0)
            perService.append({serviceName(texts, service.index), service.issued});
    // From the first to the last hour with tickets, and at least a working day's eight.
    const auto &hours = figures.issuedPerHour;
    constexpr int shownHours = 8;
    int first = 0;
    int last = int(hours.size()) - 1;
    while (first < last && hours[first] == 0)
        ++first;
    while (last > first && hours[last] == 0)
        --last;
    last = std::min(int(hours.size()) - 1, std::max(last, first + shownHours - 1));
    first = std::max(0, std::min(first, last - shownHours + 1));
    QList<Bar> perHour;
    for (int hour = first; hour <= last; ++hour)
        perHour.append({QStringLiteral("%1:00").arg(hour), hours[hour]});
    return QStringLiteral("<div class=\"charts\">") +
           figure(QStringLiteral("Sorszámok szolgáltatásonként"),
                  barChartSvg(QStringLiteral("Sorszámok szolgáltatásonként"), perService)) +
           figure(QStringLiteral("Sorszámok óránként"),
                  barChartSvg(QStringLiteral("Sorszámok óránként"), perHour)) +
           QStringLiteral("</div>");
}

QString servicesTable(const DayReport &report, const TextTables &texts) {
    QList<QStringList> rows;
    for (const DayReport::Service &service : report.services)
        rows.append(
            {service.index < 0 ? QStringLiteral("Összesen") : serviceName(texts, service.index),
             QString::number(service.issued), QString::number(service.served),
             QString::number(service.deleted), QString::number(service.waiting),
             waitDurationText(service.wait.median), waitDurationText(service.wait.p90)});
    return table(QStringLiteral("services"),
                 {QStringLiteral("Szolgáltatás"), QStringLiteral("Kiadott"),
                  QStringLiteral("Kiszolgált"), QStringLiteral("Törölt"),
                  QStringLiteral("Nem hívott"), QStringLiteral("Várakozás (medián)"),
                  QStringLiteral("Várakozás (90%)")},
                 rows);
}

QString countersTable(const DayReport &report, const TextTables &texts) {
    QList<QStringList> rows;
    for (const DayReport::Counter &counter : report.counters)
        rows.append({counterLabel(counter.index),
                     fromCodepage(texts.counterName(counter.index)).trimmed(),
                     QString::number(counter.served), QString::number(counter.called),
                     QString::number(counter.repeated), QString::number(counter.deleted),
                     waitDurationText(counter.wait.median)});
    return table(QStringLiteral("counters"),
                 {QStringLiteral("Pult"), QStringLiteral("Név"), QStringLiteral("Kiszolgált"),
                  QStringLiteral("Hívott szám"), QStringLiteral("Ismételt"),
                  QStringLiteral("Törölt"), QStringLiteral("Várakozás (medián)")},
                 rows);
}
} // namespace

QByteArray statsPage(const DayFigures &figures, const TextTables &texts) {
    const QString date = figures.day.toString(Qt::ISODate);
    const QString title = QStringLiteral("Statisztika – ") + date;
    QString body = QStringLiteral("<h1>") + title.toHtmlEscaped() + QStringLiteral("</h1><nav>") +
                   dayLink(figures.day.addDays(-1), QStringLiteral("← előző nap")) +
                   dayLink(figures.day.addDays(1), QStringLiteral("következő nap →")) +
                   QStringLiteral("<form method=\"get\" action=\"/stats\"><input type=\"date\" "
                                  "name=\"date\" value=\"") +
                   date +
                   QStringLiteral("\"> <button>Mutasd</button></form>"
                                  "<a href=\"/stats.csv?date=") +
                   date +
                   QStringLiteral("\" download>Események CSV-ben</a>"
                                  "<a href=\"/\">Hívások</a></nav>");
    if (!figures.report) {
        body += QStringLiteral("<p class=\"empty\">A nyilvántartás nem olvasható: ") +
                figures.error.toHtmlEscaped() + QStringLiteral("</p>");
    } else if (figures.report->services.isEmpty()) {
        body += QStringLiteral("<p class=\"empty\">Ezen a napon nem adtak ki sorszámot.</p>");
    } else {
        body += charts(figures, texts) + QStringLiteral("<h2>Szolgáltatások</h2>") +
                servicesTable(*figures.report, texts);
        if (!figures.report->counters.isEmpty())
            body += QStringLiteral("<h2>Pultok</h2>") + countersTable(*figures.report, texts);
    }
    return htmlPage(title, style, body);
}
