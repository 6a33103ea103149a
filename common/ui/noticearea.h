// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>
#include <QWidget>

class QVBoxLayout;

// Notices above a window's content that stay until the operator dismisses them: what an
// unattended start could not do, and what to do about it. Nothing here is modal, so the
// program goes on serving while a notice waits to be read. The same text raised again
// while it is shown is not added twice.
class NoticeArea : public QWidget {
    Q_OBJECT
public:
    explicit NoticeArea(QWidget *parent = nullptr);

    // The texts shown now, oldest first.
    QStringList texts() const;

public Q_SLOTS:
    void addNotice(const QString &text);
    // The notice no longer holds (what it told has changed or is over): it goes.
    void removeNotice(const QString &text);

private:
    void removeRow(QWidget *row);

    QVBoxLayout *rows;
};
