// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>

class Prompts;
class ServerSettings;

// The communication log: plain lines appended by the bus and the terminal service,
// kept to about 1000 lines by the status timer and saved to COMM.log on demand. A flood
// of lines faster than the timer trims (thousands of connections a second) stops at
// lineLimit: each further line pushes the oldest out, so the log never grows unbounded.
class CommLog : public QObject {
    Q_OBJECT
public:
    CommLog(const ServerSettings &settings, Prompts &prompts, QObject *parent = nullptr);

    static constexpr int maximumLines = 1000;
    static constexpr int lineLimit = maximumLines + 100;

    const QList<QByteArray> &lines() const { return entries; }
    // Appends a line; at lineLimit lines the oldest goes first.
    void append(const QByteArray &line);
    // Removes the oldest line when more than 1000 are kept; one line per call.
    void trimOne();
    // Writes every line to COMM.log, replacing it; an error box when it can't.
    bool save();

Q_SIGNALS:
    void lineAppended(const QByteArray &line);
    void firstLineRemoved();

private:
    const ServerSettings &settings;
    Prompts &prompts;
    QList<QByteArray> entries;
};
