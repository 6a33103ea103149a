// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Bar charts as inline SVG, drawn on the server so the page needs no script for them.
// They scale to the width they are given, down to a phone's. Every text is escaped here.
struct Bar {
    QString label;
    int value = 0;
};

// Named things (the services): one bar per row with its name on the left, wrapped onto
// two lines and shortened with "…" when long, and its value at its end. Hovering a row
// shows its full name and value.
QString barChartSvg(const QString &title, const QList<Bar> &bars);

// Short labels in order (the hours): one column each, the label under it and the value
// over it; where columns are too narrow, only every second (third, ...) label shows, and
// hovering a column shows its label and value.
QString columnChartSvg(const QString &title, const QList<Bar> &bars);

// `label` in at most `lines` lines of at most `width` characters, broken between words
// where it can; what does not fit ends in "…".
QStringList wrappedLabel(const QString &label, int width, int lines);
