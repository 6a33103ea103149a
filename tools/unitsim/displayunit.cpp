// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/unitsim/displayunit.h"

// Parses each payload into a call, stores it and announces it.
DisplayUnit::DisplayUnit(QObject *parent) : QObject(parent) {}

bool DisplayUnit::show(const QByteArray &payload) {
    const auto call = DisplayCall::fromPayload(payload);
    if (!call)
        return false;
    history.append(*call);
    if (history.size() > keptCalls)
        history.removeFirst();
    // Emitted after the append, so a directly connected slot finds this call last in calls().
    emit callShown(*call);
    return true;
}
