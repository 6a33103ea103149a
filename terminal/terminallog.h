// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QStringList>

// The log box's lines: connection events and received chunks, the newest 100.
class TerminalLog : public QObject {
    Q_OBJECT
public:
    static constexpr int maxLines = 100;

    using QObject::QObject;

    const QStringList &lines() const { return logLines; }
    // Appends a line; when the log then holds more than 100, its first line goes.
    void add(const QString &line);

Q_SIGNALS:
    void changed();

private:
    QStringList logLines;
};
