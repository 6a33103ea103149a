// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSqlDatabase>
#include <QString>

// The SQLite file of the ticket history in the working folder, and the opening of a
// connection to it. The schema is versioned with SQLite's user_version and created on
// first use, with the file's identity; the journal is a write-ahead log with synchronous=FULL, so a
// record that was committed survives a killed server and a power cut alike.
namespace historydatabase {

inline constexpr const char *fileName = "history.sqlite";
inline constexpr int schemaVersion = 1;

// An event row with its id, every column in the schema's order.
inline constexpr const char *insertEvent =
    "INSERT INTO events (id, run, day, at, ms, kind, ticket, queue, counter, ahead, sent, "
    "remaining, issue) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// Opens (and, unless read-only, creates) the database at `path` on a connection of its
// own named `connectionName`; a format this program does not know is refused either
// way. Read-only, it creates no file beside it. On failure returns a closed database
// and puts the reason into `error`.
QSqlDatabase open(const QString &path, const QString &connectionName, bool readOnly,
                  QString &error);

// Points `db` at `path` for reading only, in a way that leaves no -shm or -wal behind.
void readWithoutTrace(QSqlDatabase &db, const QString &path);

// The file's identity: a random name given when the file is made (a new or salvaged file
// gets a new one), so that what is copied from it elsewhere can tell one file from
// another. Empty when it can't be read.
QString identityOf(const QSqlDatabase &db);

// Closes and forgets the connection.
void close(const QString &connectionName);

} // namespace historydatabase
