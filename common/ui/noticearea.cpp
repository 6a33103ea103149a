// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ui/noticearea.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Object name of every notice's label. The labels are the only record of what is shown: texts()
// and removeNotice() find them by this name.
const char *const noticeTextName = "noticeText";
} // namespace

NoticeArea::NoticeArea(QWidget *parent) : QWidget(parent), rows(new QVBoxLayout(this)) {
    rows->setContentsMargins(0, 0, 0, 0);
    setVisible(false);
}

QStringList NoticeArea::texts() const {
    QStringList shown;
    for (const QLabel *label : findChildren<QLabel *>(QString::fromLatin1(noticeTextName)))
        shown.append(label->text());
    return shown;
}

void NoticeArea::addNotice(const QString &text) {
    // A second notice with the same text would add a row that says nothing new.
    if (texts().contains(text))
        return;
    auto *row = new QFrame;
    row->setFrameShape(QFrame::StyledPanel);
    row->setStyleSheet(QStringLiteral("QFrame { background: #fff4c2; }"));
    auto *label = new QLabel(text);
    label->setObjectName(QString::fromLatin1(noticeTextName));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *dismiss = new QPushButton(QStringLiteral("Bezárás"));
    auto *layout = new QHBoxLayout(row);
    layout->addWidget(label, 1);
    layout->addWidget(dismiss, 0, Qt::AlignTop);
    connect(dismiss, &QPushButton::clicked, this, [this, row] { removeRow(row); });
    // The layout makes the row a child of this widget; only from here on does texts() find its
    // label.
    rows->addWidget(row);
    setVisible(true);
}

// Works on the list findChildren returned, so taking a row out does not disturb the loop. A
// label's parent is its row, and an unknown text changes nothing.
void NoticeArea::removeNotice(const QString &text) {
    for (QLabel *label : findChildren<QLabel *>(QString::fromLatin1(noticeTextName)))
        if (label->text() == text)
            removeRow(label->parentWidget());
}

void NoticeArea::removeRow(QWidget *row) {
    // Gone from texts() at once; the widget itself after the event at hand.
    row->setParent(nullptr);
    row->deleteLater();
    // Counted after the row has left, so removing the last notice hides the area.
    setVisible(!texts().isEmpty());
}
