// SPDX-License-Identifier: GPL-3.0-or-later
// The city's report as text and CSV: an office's name stored at the centre is data, never
// a line of the report, a terminal's command or a spreadsheet's formula.
#include "server/central/cityreporttext.h"

#include <QtTest>

// Renders a one-office report through cityReportText and cityReportCsv for each data row and
// checks that the stored code and name cannot change the shape of either output. The text form is
// compared by line count with the same report under a harmless name, while the CSV form is
// compared with an exact expected field. Both are also searched for control and formatting
// characters. The rows share no state, since each run builds its own report.
class CityReportTextTest : public QObject {
    Q_OBJECT

private slots:
    void namesAreShownAsData_data();
    void namesAreShownAsData();
};

namespace {
// The same count goes to the office and the city, and the CSV check relies on it: it looks for
// ",3," right after the name.
CityReport reportOf(const QString &code, const QString &name) {
    CityReport report;
    report.day = QDate(2027, 1, 4);
    CityReport::Office office;
    office.code = code;
    office.name = name;
    office.figures.issued = 3;
    report.offices.append(office);
    report.city.issued = 3;
    return report;
}

// A line feed passes because it separates rows; forged ones are caught by counting lines instead.
// Other_Format is needed beside Other_Control because U+202E, the right-to-left override, belongs
// to that category.
bool hasControl(const QString &text) {
    for (const QChar c : text)
        if (c != u'\n' &&
            (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format))
            return true;
    return false;
}
} // namespace

void CityReportTextTest::namesAreShownAsData_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    // The office's field in the CSV as a spreadsheet reads it.
    QTest::addColumn<QString>("csvName");
    // The line feed and the escape character are each replaced by one question mark, which gives
    // the two before "[2J".
    QTest::newRow("a forged row and a screen wipe")
        << "A" << QString("x\nVH-1 Iroda VH-1 9999\n\x1b[2J") << "x?VH-1 Iroda VH-1 9999??[2J";
    // The apostrophe goes inside the quoted field, and the quotes of the name are doubled as CSV
    // requires.
    QTest::newRow("a formula") << "A"
                               << "=HYPERLINK(\"http://x\")"
                               << "\"'=HYPERLINK(\"\"http://x\"\")\"";
    QTest::newRow("a sum, a command") << "A"
                                      << "+1+cmd|' /C calc'!A0"
                                      << "'+1+cmd|' /C calc'!A0";
    QTest::newRow("an at sign") << "A"
                                << "@SUM(1)"
                                << "'@SUM(1)";
    QTest::newRow("a text turned around") << "A" << QString("ab\u202Edc") << "ab?dc";
    // Only the code needs the apostrophe here; the test function works that out itself, so there
    // is no column for it.
    QTest::newRow("a code that starts like a formula") << "-1"
                                                       << "Posta"
                                                       << "Posta";
    QTest::newRow("a plain name, accents kept") << "A"
                                                << "Városháza"
                                                << "Városháza";
}

void CityReportTextTest::namesAreShownAsData() {
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(QString, csvName);
    const CityReport report = reportOf(code, name);

    const QString text = cityReportText(report);
    QVERIFY2(!hasControl(text), qPrintable(text));
    // As many lines as with a plain name: the name forges no row.
    QCOMPARE(text.count('\n'), cityReportText(reportOf(code, "N")).count('\n'));

    // Skipping empty parts drops the piece after the last line feed, so a forged row would show up
    // as a fourth line.
    const QStringList lines = cityReportCsv(report).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QVERIFY(!hasControl(lines.join('\n')));
    const QString officeLine = lines[1];
    const QString expectedCode = code.startsWith('-') ? "'" + code : code;
    QVERIFY2(officeLine.startsWith(expectedCode + "," + csvName + ",3,"), qPrintable(officeLine));
}

QTEST_GUILESS_MAIN(CityReportTextTest)
#include "tst_cityreporttext.moc"
