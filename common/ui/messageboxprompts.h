// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/prompts.h"

#include <QSet>
#include <QString>

class QWidget;

// Real modal boxes and dialogs. A box's own event loop keeps timers, serial and socket
// events running while it is open. An error that is already showing is not shown a
// second time, so a fault repeated on every timer tick never stacks boxes.
class MessageBoxPrompts : public Prompts {
public:
    explicit MessageBoxPrompts(QWidget *parent = nullptr);

    void error(const QString &text) override;
    void information(const QString &caption, const QString &text) override;
    bool warningYesCancel(const QString &text) override;
    QString openFileName() override;
    QString saveFileName(const QString &startDir) override;

private:
    QWidget *parent;
    QSet<QString> openErrors;
};
