// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/errorpanel.h"

#include "common/centerstring.h"

#include <array>

// Holds the state of the error panel and emits changed() after each call that alters it, even if
// the value is the same. Hiding keeps the caption and flags.
void ErrorPanel::show(const QString &caption) {
    panelCaption = caption;
    visible = true;
    emit changed();
}

void ErrorPanel::hide() {
    visible = false;
    emit changed();
}

void ErrorPanel::setFlags(const QByteArray &flags) {
    flagsLine = flags;
    emit changed();
}

void ErrorPanel::moveTo(QPoint position) {
    place = position;
    emit changed();
}

void ErrorPanel::showPrinterFault(quint8 status) {
    // Set before show(), so that its single signal covers the flags and the caption together.
    flagsLine = centerstring(printerFaultFlags(status), flagsWidth);
    show(printerFaultCaption);
}

QByteArray ErrorPanel::printerFaultFlags(quint8 status) {
    static constexpr std::array<const char *, 4> names = {"PE ", "TH ", "PO ", "CU "};
    QByteArray flags;
    for (size_t bit = 0; bit < names.size(); ++bit) {
        // Status 5 has bits 0 and 2 set and gives "PE PO "; bits above 3 add nothing.
        if (status & (1u << bit))
            flags += names[bit];
    }
    return flags;
}
