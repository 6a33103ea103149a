// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/unitsim/arrivalschedule.h"

#include <optional>
#include <QList>
#include <QString>

class QCommandLineParser;

// What the command line asks of the unit simulator.
struct SimulatorOptions {
    bool console = false;
    QString device;     // empty: a pseudo-terminal
    QString workFolder; // empty: comports.txt is left alone
    int comNumber = 1;
    double customersPerMinute = 0;
    std::optional<ArrivalSchedule> arrivals;    // customers at random moments, instead
    QList<int> buttons{0, 1, 2, 3, 4, 5, 6, 7}; // indexes 0 to 7
    QList<int> startPresses;                    // pressed once at start-up, indexes 0 to 7
    quint32 seed = 1;
    int replyDelay = 5;
    // Each kind's own delay; the general one where not given.
    int printerReplyDelay = 5;
    int displayReplyDelay = 5;
    int replyJitter = 0;
    bool lineSpeed = false;
    QString voiceFolder;
    QString voiceMemoryFile; // empty: the units start without samples
    bool sound = true;
    bool silent = false;
    bool refuse = false;
    quint8 faultBits = 0;
    bool busBytes = false;

    static void declare(QCommandLineParser &parser);
    // Nothing, with the reason in `error`, when an option's value is not usable.
    static std::optional<SimulatorOptions> read(const QCommandLineParser &parser, QString *error);
};
