// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

struct ConnectionInfo;

// The city's PostgreSQL: a connection to it, checked against the schema version this
// program knows (central-schema.sql). A connection is used on the thread that opened it.
namespace centraldatabase {

inline constexpr int schemaVersion = 1;

// The driver's words for a failure, on one line for the log.
QString reason(const QSqlError &error);

// Opens a connection named `connectionName`. On failure (unreachable, refused, no
// schema, a newer schema) returns a closed database and puts the reason into `error`.
QSqlDatabase open(const ConnectionInfo &info, const QString &connectionName, QString &error);

} // namespace centraldatabase
