#pragma once

#include <QSqlDatabase>
#include <QString>

// The SQLite file of the ticket history in the working folder, and the opening of a
// connection to it. The schema is versioned with SQLite's user_version and created on
// first use; the journal is a write-ahead log with synchronous=NORMAL, so one event is
// one short append and a killed server loses nothing that was committed.
namespace historydatabase {

inline constexpr const char *fileName = "history.sqlite";
inline constexpr int schemaVersion = 1;

// Opens (and, unless read-only, creates and upgrades) the database at `path` on a
// connection of its own named `connectionName`. On failure returns a closed database
// and puts the reason into `error`.
QSqlDatabase open(const QString &path, const QString &connectionName, bool readOnly,
                  QString &error);

// Closes and forgets the connection.
void close(const QString &connectionName);

} // namespace historydatabase
