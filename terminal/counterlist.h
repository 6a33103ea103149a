// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QStringList>

// The counters the server named, one entry per name reply in arrival order ("1. ...",
// "2. ..."). Its selected entry is the counter this terminal saves, and the window's
// caption while connected.
class CounterList : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const QStringList &entries() const { return counterEntries; }
    int selected() const { return selectedIndex; }
    // The selected entry's text, empty when none is selected.
    QString selectedText() const;

    void clear();
    void append(const QString &entry);
    // An index outside the list selects nothing.
    void select(int index);

Q_SIGNALS:
    void entriesChanged();
    void selectionChanged();

private:
    QStringList counterEntries;
    int selectedIndex = -1;
};
