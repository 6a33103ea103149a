// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include "server/central/centraltimes.h"

struct ConnectionInfo;
class StallWatch;

// The city's PostgreSQL: a connection to it, checked against the schema version this
// program knows (central-schema.sql). A connection is used on the thread that opened it.
namespace centraldatabase {

inline constexpr int schemaVersion = 2;

// The driver's words for a failure, on one line for the log.
QString reason(const QSqlError &error);
// libpq's words for a failure, on one line for the log.
QString reason(const QString &message);

// Opens a connection named `connectionName` with the time-outs of `times`, the check of
// its schema watched by `watch`. On failure (unreachable, refused, not answering, no
// schema, a newer schema) returns a closed database and puts the reason into `error`.
QSqlDatabase open(const ConnectionInfo &info, const QString &connectionName,
                  const CentralTimes &times, StallWatch &watch, QString &error);

} // namespace centraldatabase
