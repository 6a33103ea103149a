// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFrame>

// A panel that reports a click anywhere on it.
class ClickablePanel : public QFrame {
    Q_OBJECT
public:
    using QFrame::QFrame;

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};
