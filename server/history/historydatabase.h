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
inline constexpr int schemaVersion = 3;

// An event row with its id and identity, every column in the schema's order. An event
// whose identity the file already holds is not written twice.
inline constexpr const char *insertEvent =
    "INSERT INTO events (id, run, day, at, ms, kind, ticket, queue, counter, ahead, sent, "
    "remaining, issue, origin, seq) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
    "ON CONFLICT (seq, origin) DO NOTHING";

// Opens (and, unless read-only, creates) the database at `path` on a connection of its
// own named `connectionName`; a format this program does not know is refused either
// way. Opened for writing, a file of the earlier format is brought to this one, its
// events given the identities every copy of that file gives them alike. Read-only, it
// creates no file beside it, and an earlier format is read as it is. On failure returns a closed
// database and puts the reason into `error`.
QSqlDatabase open(const QString &path, const QString &connectionName, bool readOnly,
                  QString &error);

// Points `db` at `path` for reading only, in a way that leaves no -shm or -wal behind.
void readWithoutTrace(QSqlDatabase &db, const QString &path);

// The file's identity: a random name given when the file is made (a new or salvaged file
// gets a new one), so that what is copied from it elsewhere can tell one file from
// another. Empty when it can't be read.
QString identityOf(const QSqlDatabase &db);

// The file's format (its user_version); -1 when it can't be read.
int formatOf(const QSqlDatabase &db);

// The SQL of an event's identity columns (origin, seq) in a file of `format`, for a
// SELECT over `events` under the alias `alias`: the file's own columns, or what the
// earlier format's events are given when the file is brought to this format.
QString identityColumns(const QSqlDatabase &db, int format, const QString &alias);

// Closes and forgets the connection.
void close(const QString &connectionName);

} // namespace historydatabase
