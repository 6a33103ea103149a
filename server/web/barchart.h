#pragma once

#include <QList>
#include <QString>

// A bar chart as inline SVG, drawn on the server so the page needs no script for it.
// Each bar has a label under it and its value over it; labels are escaped here.
struct Bar {
    QString label;
    int value = 0;
};

QString barChartSvg(const QString &title, const QList<Bar> &bars);
