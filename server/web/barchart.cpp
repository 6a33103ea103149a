// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/web/barchart.h"

#include <algorithm>
#include <cmath>

namespace {
// Draws bars as SVG text in two forms: rows with the names at their left, and columns with labels
// below. Both share a view box 400 units wide and scale each bar against the highest value. Titles
// and labels are escaped before they enter the markup. Colours and type come from the CSS classes,
// so the sizes below must fit the style sheet.
constexpr int chartWidth = 400;
constexpr int margin = 8;

// The names' column of the bar chart and its rows.
constexpr int labelWidth = 150;
// The names have 142 units between the margin and the bars, about 8.3 for each character.
constexpr int labelChars = 17;
constexpr int labelLines = 2;
constexpr int rowHeight = 40;
constexpr int lineHeight = 16;
// Kept free right of the longest bar for its value, which leaves 400 - 150 - 40 - 8 = 202 units
// for the bars.
constexpr int valueRoom = 40;

// The column chart's plot and the room its labels take.
constexpr int columnsHeight = 220;
// Leaves room for the value above the tallest column. The plot is 220 - 24 - 30 = 166 units high.
constexpr int columnsTop = 24;
constexpr int columnsBottom = 30;
constexpr int columnLabelRoom = 44;
// The width of a digit of the values over the columns (12 px type).
constexpr double valueCharWidth = 7.5;

const QChar ellipsis(0x2026);

// QString::number() ignores the locale, so the decimal sign is the point that SVG needs.
QString number(double value) {
    return QString::number(value, 'f', 1);
}

// The title is filled in last: a later arg() would take a "%1" inside it for a place marker.
QString svgStart(const QString &title, int height) {
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %1 %2\" "
                          "role=\"img\" aria-label=\"%3\" class=\"chart\"><title>%3</title>")
        .arg(chartWidth)
        .arg(height)
        .arg(title.toHtmlEscaped());
}

QString hoverText(const Bar &bar) {
    return QStringLiteral("<title>") + (bar.label + QStringLiteral(": ")).toHtmlEscaped() +
           QString::number(bar.value) + QStringLiteral("</title>");
}

QString rect(double x, double y, double width, double height) {
    return QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" class=\"bar\"/>")
        .arg(number(x), number(y), number(width), number(height));
}

// One arg() call fills all places in a single pass, so a "%1" in the content stays as it is.
QString text(double x, double y, const QString &cssClass, const QString &content) {
    return QStringLiteral("<text x=\"%1\" y=\"%2\" class=\"%3\">%4</text>")
        .arg(number(x), number(y), cssClass, content.toHtmlEscaped());
}

int highestOf(const QList<Bar> &bars) {
    // Starting at 1 avoids a division by zero when there are no bars or all are 0.
    int highest = 1;
    for (const Bar &bar : bars)
        highest = std::max(highest, bar.value);
    return highest;
}
} // namespace

QStringList wrappedLabel(const QString &label, int width, int lines) {
    QStringList result;
    // Collapses runs of white space, so a break only has to look for single spaces.
    QString rest = label.simplified();
    while (!rest.isEmpty() && result.size() < lines) {
        if (rest.size() <= width) {
            result.append(rest);
            return result;
        }
        // Break at the last space that leaves the line no wider than `width`.
        const qsizetype space = rest.lastIndexOf(QLatin1Char(' '), width);
        // Without a usable space the word itself is cut. For width 5 and 2 lines, "ab cdefgh"
        // gives "ab", then "cdefg" with "h" left over, which the step below turns into "cdef" and
        // an ellipsis.
        const qsizetype cut = space > 0 ? space : width;
        result.append(rest.left(cut));
        rest = rest.mid(cut).trimmed();
    }
    if (!rest.isEmpty()) {
        // There is a last line only if the loop ran, so `lines` must be at least 1.
        QString &last = result.last();
        // One character fewer makes room for the ellipsis within `width`.
        last = last.left(width - 1).trimmed() + ellipsis;
    }
    return result;
}

QString barChartSvg(const QString &title, const QList<Bar> &bars) {
    // An empty chart keeps the height of one row, 56 units; three bars take 136.
    const int height = std::max(1, int(bars.size())) * rowHeight + 2 * margin;
    QString svg = svgStart(title, height);
    const int highest = highestOf(bars);
    const double plotWidth = chartWidth - labelWidth - valueRoom - margin;
    for (qsizetype i = 0; i < bars.size(); ++i) {
        const Bar &bar = bars[i];
        const double top = margin + double(rowHeight) * i;
        const double middle = top + rowHeight / 2.0;
        // `plotWidth` is a double, so the fraction survives: 5 of a highest 20 gives 50.5 units.
        const double barWidth = plotWidth * bar.value / highest;
        svg += QStringLiteral("<g class=\"row\">") + hoverText(bar);
        const QStringList lines = wrappedLabel(bar.label, labelChars, labelLines);
        // Centres the block of lines on the row. In the first row `middle` is 28: one line sits at
        // 33, two at 25 and 41.
        double lineY = middle + 5 - (lines.size() - 1) * lineHeight / 2.0;
        for (const QString &line : lines) {
            svg += text(margin, lineY, QStringLiteral("name"), line);
            lineY += lineHeight;
        }
        svg += rect(labelWidth, top + 8, barWidth, rowHeight - 16);
        svg += text(labelWidth + barWidth + 6, middle + 5, QStringLiteral("value"),
                    QString::number(bar.value));
        svg += QStringLiteral("</g>");
    }
    return svg + QStringLiteral("</svg>");
}

QString columnChartSvg(const QString &title, const QList<Bar> &bars) {
    QString svg = svgStart(title, columnsHeight);
    const int plotHeight = columnsHeight - columnsTop - columnsBottom;
    const int baseline = columnsTop + plotHeight;
    svg += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%2\" class=\"axis\"/>")
               .arg(margin)
               .arg(baseline)
               .arg(chartWidth - margin);
    const int highest = highestOf(bars);
    // With 24 bars a slot is 384 / 24 = 16 units. With none it is 0, which also keeps the label
    // step below from dividing by zero.
    const double slot = bars.isEmpty() ? 0 : double(chartWidth - 2 * margin) / bars.size();
    const double columnWidth = slot * 0.7;
    // Every `labelEvery`-th column keeps its label, so the labels never overlap.
    const int labelEvery = slot > 0 ? int(std::ceil(columnLabelRoom / slot)) : 1;
    for (qsizetype i = 0; i < bars.size(); ++i) {
        const Bar &bar = bars[i];
        const double columnHeight = double(plotHeight) * bar.value / highest;
        // Centres the column in its slot: at 16 units it is 11.2 wide with 2.4 free on each side.
        const double x = margin + slot * i + (slot - columnWidth) / 2;
        const double y = baseline - columnHeight;
        const double middle = x + columnWidth / 2;
        svg += QStringLiteral("<g class=\"column\">") + hoverText(bar) +
               rect(x, y, columnWidth, columnHeight);
        const QString value = QString::number(bar.value);
        // A value wider than its slot is left out and remains in the hover text. In a slot of 16
        // one digit needs 11.5 and fits, two need 19 and don't.
        if (bar.value > 0 && slot >= value.size() * valueCharWidth + 4)
            svg += text(middle, y - 5, QStringLiteral("value"), value);
        // With slots of 16 units the step is 44 / 16 rounded up, 3, so columns 0, 3, 6 and so on
        // are labelled.
        if (i % labelEvery == 0)
            svg += text(middle, baseline + 20, QStringLiteral("label"), bar.label);
        svg += QStringLiteral("</g>");
    }
    return svg + QStringLiteral("</svg>");
}
