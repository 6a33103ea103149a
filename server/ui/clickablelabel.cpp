// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/ui/clickablelabel.h"

#include <QMouseEvent>

// Emits clicked only when the left button is released inside the label, so dragging off before
// letting go cancels it.
ClickableLabel::ClickableLabel(const QString &text, QWidget *parent) : QLabel(text, parent) {}

void ClickableLabel::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
    QLabel::mouseReleaseEvent(event);
}
