#include "server/web/barchart.h"

#include <algorithm>

namespace {
constexpr int width = 760;
constexpr int height = 260;
constexpr int top = 24;
constexpr int bottom = 44;
constexpr int left = 8;
constexpr int plotHeight = height - top - bottom;
} // namespace

QString barChartSvg(const QString &title, const QList<Bar> &bars) {
    QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %1 %2\" "
                                 "role=\"img\" aria-label=\"%3\" class=\"chart\">"
                                 "<title>%3</title>")
                      .arg(width)
                      .arg(height)
                      .arg(title.toHtmlEscaped());
    int highest = 1;
    for (const Bar &bar : bars)
        highest = std::max(highest, bar.value);
    const double slot = bars.isEmpty() ? 0 : double(width - 2 * left) / bars.size();
    const double barWidth = std::min(slot * 0.7, 110.0);
    svg += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%2\" class=\"axis\"/>")
               .arg(left)
               .arg(top + plotHeight)
               .arg(width - left);
    for (qsizetype i = 0; i < bars.size(); ++i) {
        const Bar &bar = bars[i];
        const double barHeight = double(plotHeight) * bar.value / highest;
        const double x = left + slot * i + (slot - barWidth) / 2;
        const double y = top + plotHeight - barHeight;
        const double middle = x + barWidth / 2;
        svg += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" class=\"bar\"/>")
                   .arg(x, 0, 'f', 1)
                   .arg(y, 0, 'f', 1)
                   .arg(barWidth, 0, 'f', 1)
                   .arg(barHeight, 0, 'f', 1);
        if (bar.value > 0)
            svg += QStringLiteral("<text x=\"%1\" y=\"%2\" class=\"value\">%3</text>")
                       .arg(middle, 0, 'f', 1)
                       .arg(y - 6, 0, 'f', 1)
                       .arg(bar.value);
        svg += QStringLiteral("<text x=\"%1\" y=\"%2\" class=\"label\">%3</text>")
                   .arg(middle, 0, 'f', 1)
                   .arg(top + plotHeight + 26)
                   .arg(bar.label.toHtmlEscaped());
    }
    return svg + QStringLiteral("</svg>");
}
