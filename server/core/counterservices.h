// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/core/counterrouting.h"
#include "server/core/textgridmodel.h"

#include <QObject>
#include <QStringList>

class Prompts;
class ServerSettings;

// The counters' services as the office set them: pultok.txt in the working folder, read
// at start-up and edited on the settings page as a table of one row per counter. The
// routing in force changes only when the whole table is good; a bad line is named with
// the others in one message, and at start-up its counter serves its own service.
class CounterServices : public QObject {
    Q_OBJECT
public:
    CounterServices(const ServerSettings &settings, Prompts &prompts, QObject *parent = nullptr);

    static constexpr int counterCount = CounterRouting::counterCount;

    // Rows 1 to 8: the counter's number and its services' line; then the priority
    // limit, empty for the usual 15 minutes. Row 0 titles.
    static constexpr int limitRow = counterCount + 1;
    TextGridModel grid;

    const CounterRouting &routing() const { return inForce; }

    // Reads pultok.txt; a missing file leaves every counter on its own service. Bad lines
    // get one error box (with `unshown`, its text goes there instead); their counters
    // serve their own service.
    void load(QStringList *unshown = nullptr);
    // Fills the table from the lines of a pultok.txt and puts what is good in force;
    // returns the message about the bad lines, empty when there are none.
    QString take(const QByteArray &content);
    // Writes the table to pultok.txt and puts it in force. A bad line writes nothing,
    // changes nothing and gets one error box naming every bad line; a file that can't be
    // written gets its box. Returns whether the table is saved.
    bool save();

Q_SIGNALS:
    void routingChanged(const CounterRouting &routing);

private:
    void putInForce(const CounterRouting &routing);

    const ServerSettings &settings;
    Prompts &prompts;
    CounterRouting inForce;
};
