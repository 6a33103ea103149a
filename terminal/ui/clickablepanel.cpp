// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/ui/clickablepanel.h"

#include <QMouseEvent>

// Emits clicked() for a left button released inside the panel, then hands every release to QFrame.
void ClickablePanel::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QFrame::mouseReleaseEvent(event);
}
