// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/core/officenames.h"
#include "server/history/dayreporttext.h"
#include "server/history/reportofficenames.h"
#include "server/web/barchart.h"
#include "server/web/statspage.h"
#include "support/server/officedayhistory.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Undoes the HTML escaping of a cell so that it compares with the report's plain text. The
// ampersand has to come last: "&amp;lt;" must end as the text "&lt;", while replacing "&amp;"
// first would turn it on into "<".
QString unescaped(QString html) {
    return html.replace("&lt;", "<")
        .replace("&gt;", ">")
        .replace("&quot;", "\"")
        .replace("&amp;", "&");
}

// The body rows of every table on the page, cell by cell.
QList<QStringList> pageRows(const QString &html) {
    QList<QStringList> rows;
    // Only a row whose first tag is a td matches, which leaves out heading rows of th cells. The
    // dot does not match a line break, so a row has to stand on one line of the HTML.
    static const QRegularExpression row("<tr>(<td.*?)</tr>");
    // The attribute part lets cells with a data-label through; the lazy match ends each cell at
    // its own closing tag.
    static const QRegularExpression cell("<td[^>]*>(.*?)</td>");
    for (const QRegularExpressionMatch &match : row.globalMatch(html)) {
        QStringList cells;
        for (const QRegularExpressionMatch &found : cell.globalMatch(match.captured(1)))
            cells.append(unescaped(found.captured(1)));
        rows.append(cells);
    }
    return rows;
}

// The body rows of every table of the report text: the lines under a table's heading
// line up to the blank line, columns two spaces or more apart.
QList<QStringList> reportRows(const QString &text) {
    QList<QStringList> rows;
    // Single spaces belong to the cell, as in "3:18 perc" or "1. Kovács Anna", so only a run of
    // two or more separates columns.
    static const QRegularExpression gap(" {2,}");
    const QStringList lines = text.split('\n');
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        // The two spaces after the word tell a heading line from running text that starts with the
        // same word.
        if (!lines[i + 1].startsWith("Szolgáltatás  ") && !lines[i + 1].startsWith("Pult  "))
            continue;
        for (i += 2; i < lines.size() && !lines[i].isEmpty(); ++i)
            rows.append(lines[i].split(gap));
    }
    return rows;
}

// The date of the first day link with exactly this text, or an empty string when the page has no
// such link, which the data rows below write as "".
QString linkTo(const QString &html, const QString &text) {
    static const QRegularExpression link("href=\"/stats\\?date=([0-9-]+)\">([^<]*)</a>");
    for (const QRegularExpressionMatch &match : link.globalMatch(html))
        if (match.captured(2) == text)
            return match.captured(1);
    return {};
}
} // namespace

// The statistics page: the same figures as the report, links only to the days the
// history holds, and chart labels that stay readable with real names.
class TestStatsPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pageAndReportAgreeFigureForFigure();
    // Qt Test calls the _data slot first, then the slot of the same name once for each row.
    void dayLinksStayWithinTheHistory_data();
    void dayLinksStayWithinTheHistory();
    void wrappedLabels_data();
    void wrappedLabels();
    void longNamesAreShortenedWithTheFullNameOnHover();
};

void TestStatsPage::pageAndReportAgreeFigureForFigure() {
    QTemporaryDir dir;
    const QString error = OfficeDayHistory::write(dir.path(), true);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const OfficeNames names = readOfficeNames(dir.path());
    const DayFigures figures = readDayFigures(dir.filePath("history.sqlite"), OfficeDayHistory::day,
                                              OfficeDayHistory::day);
    // The report is dereferenced below, so a failed read has to end the test here.
    QVERIFY2(figures.report, qPrintable(figures.error));
    const QString html = QString::fromUtf8(statsPage(figures, names));
    const QString text = dayReportText(*figures.report, names);

    const QList<QStringList> onPage = pageRows(html);
    // Two empty lists would agree as well, so the row count and the sample rows below pin what was
    // compared.
    QCOMPARE(onPage, reportRows(text));
    // Three services rows, three counters in each of the two counters' tables.
    QCOMPARE(onPage.size(), 3 + 3 + 3);
    QCOMPARE(onPage[2], (QStringList{"Összesen", "8", "6", "6", "1", "0", "2", "2", "3:18 perc",
                                     "20:10 perc", "09:00–10:00 (5)"}));
    // Rows of all tables run on in one list: 0 to 2 are the services, 3 to 5 the first counters'
    // table, so 6 opens the second.
    QCOMPARE(onPage[6],
             (QStringList{"1. Kovács Anna", "2:15 perc", "4:20 perc", "34:05 perc", "57:05 perc"}));
    // On a phone each cell carries its column's heading.
    QVERIFY(html.contains("<td data-label=\"Ügyintézés (90%)\">57:05 perc</td>"));
    // The legend of every column is on the page as in the report.
    QVERIFY(html.contains("<dt>Most vár</dt><dd>a sorban most várakozók (csak a mai "
                          "napra)</dd>"));
    QVERIFY(text.contains("  Most vár: a sorban most várakozók (csak a mai napra)\n"));
    QVERIFY(html.contains("<p class=\"office\">Városháza</p>"));
}

void TestStatsPage::dayLinksStayWithinTheHistory_data() {
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QDate>("firstDay");
    QTest::addColumn<QString>("previous");
    QTest::addColumn<QString>("next");
    const QDate first(2026, 3, 4);
    QTest::newRow("the first day") << first << first << ""
                                   << "2026-03-05";
    QTest::newRow("in between") << QDate(2026, 3, 6) << first << "2026-03-05"
                                << "2026-03-07";
    QTest::newRow("today") << QDate(2026, 3, 10) << first << "2026-03-09"
                           << "";
    // Outside the history the link leads to its nearest end, not to the neighbouring day: 1
    // February goes on to 4 March, and 1 April back to 10 March.
    QTest::newRow("before the first day") << QDate(2026, 2, 1) << first << ""
                                          << "2026-03-04";
    QTest::newRow("after today") << QDate(2026, 4, 1) << first << "2026-03-10"
                                 << "";
    // An invalid first day stands for a history without days; today can still be reached from an
    // earlier day.
    QTest::newRow("an empty history, today") << QDate(2026, 3, 10) << QDate() << ""
                                             << "";
    QTest::newRow("an empty history, yesterday") << QDate(2026, 3, 9) << QDate() << ""
                                                 << "2026-03-10";
}

void TestStatsPage::dayLinksStayWithinTheHistory() {
    QFETCH(QDate, day);
    QFETCH(QDate, firstDay);
    QFETCH(QString, previous);
    QFETCH(QString, next);
    DayFigures figures;
    figures.day = day;
    // A fixed today, the one the data rows count from, keeps the result independent of the date of
    // the run.
    figures.today = QDate(2026, 3, 10);
    figures.firstDay = firstDay;
    // An empty report is enough, as only the links are looked at.
    figures.report = DayReport{};
    const QString html = QString::fromUtf8(statsPage(figures, OfficeNames{}));
    QCOMPARE(linkTo(html, "← előző nap"), previous);
    QCOMPARE(linkTo(html, "következő nap →"), next);
}

void TestStatsPage::wrappedLabels_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("fits") << "6. Okmányiroda" << QStringList{"6. Okmányiroda"};
    QTest::newRow("broken between words")
        << "2. Személyi igazolvány" << QStringList{"2. Személyi", "igazolvány"};
    // With 17 characters a line, "3. Gépjármű" (11) has no room for "ügyintézés" (10). The second
    // line stops before "forgalmi", and the ellipsis marks the words left out.
    QTest::newRow("too long for two lines") << "3. Gépjármű ügyintézés és forgalmi engedélyek"
                                            << QStringList{"3. Gépjármű", "ügyintézés és…"};
    // A word without a space is cut at exactly 17 characters, with no hyphen added; the remaining
    // 14 fit on the second line, so no ellipsis.
    QTest::newRow("one long word")
        << "Gépjárműügyintézés-engedélyezés" << QStringList{"Gépjárműügyintézé", "s-engedélyezés"};
    QTest::newRow("empty") << "" << QStringList{};
}

void TestStatsPage::wrappedLabels() {
    QFETCH(QString, label);
    QFETCH(QStringList, lines);
    QCOMPARE(wrappedLabel(label, 17, 2), lines);
}

void TestStatsPage::longNamesAreShortenedWithTheFullNameOnHover() {
    const QString name = "1. Gépjármű ügyintézés <és> forgalmi engedélyek";
    const QString svg = barChartSvg("Sorszámok", {{name, 12}, {"2. Pénztár", 3}});
    QVERIFY(svg.contains("<title>" + QString(name).toHtmlEscaped() + ": 12</title>"));
    // The shortened label keeps both angle brackets as complete entities, so the cut does not fall
    // inside one.
    QVERIFY(svg.contains(">ügyintézés &lt;és&gt;…</text>"));
    QVERIFY(!svg.contains("<és"));
    QCOMPARE(svg.count("class=\"bar\""), 2);
}

QTEST_GUILESS_MAIN(TestStatsPage)
#include "tst_statspage.moc"
