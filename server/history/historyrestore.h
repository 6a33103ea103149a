// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/history/restoredqueues.h"

#include <optional>
#include <QDate>
#include <QSqlDatabase>

// Today's queues as the history holds them: the tickets issued on `today` (their own
// calendar day, whenever the run started) since the operator last started a new day,
// still waiting; the calls pending; the numbering and the scheduler's position.
struct TodaysQueues {
    // Nothing when today has no ticket and no call yet.
    std::optional<RestoredQueues> queues;
    // The run the next run continues: the one that began the office day (0: none yet).
    qint64 dayRun = 0;
};

// The latest day any event belongs to; invalid when there is none or it can't be read.
QDate latestEventDay(const QSqlDatabase &db);

// Reads them; false with `error` set when the file can't be read.
bool readTodaysQueues(const QSqlDatabase &db, QDate today, TodaysQueues &found, QString &error);
