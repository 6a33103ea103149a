// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/counterlist.h"

// Keeps the entries and one selected index, which is -1 or inside the list, since select() checks
// it and clear() resets it.
QString CounterList::selectedText() const {
    return selectedIndex >= 0 ? counterEntries.at(selectedIndex) : QString();
}

void CounterList::clear() {
    counterEntries.clear();
    selectedIndex = -1;
    emit entriesChanged();
    emit selectionChanged();
}

void CounterList::append(const QString &entry) {
    counterEntries.append(entry);
    emit entriesChanged();
}

void CounterList::select(int index) {
    // With two entries, select(2) becomes -1 and drops the selection.
    const int newIndex = index >= 0 && index < counterEntries.size() ? index : -1;
    if (newIndex == selectedIndex)
        return;
    selectedIndex = newIndex;
    emit selectionChanged();
}
