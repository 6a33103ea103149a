// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/unitsim/displaycall.h"

#include <QList>
#include <QObject>

// The display unit: shows the latest call and keeps a short history of the calls.
class DisplayUnit : public QObject {
    Q_OBJECT
public:
    static constexpr int keptCalls = 10;

    explicit DisplayUnit(QObject *parent = nullptr);

    // A "!DISPLAYN" payload; false when it is not a call layout.
    bool show(const QByteArray &payload);

    // The calls shown, newest last; the last one is on the display.
    const QList<DisplayCall> &calls() const { return history; }

signals:
    void callShown(const DisplayCall &call);

private:
    QList<DisplayCall> history;
};
