// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A PostgreSQL of the test's own: a cluster made with initdb in a temporary folder, run
// by an unprivileged user (postgres, when the test runs as root), listening on a Unix
// socket in that folder only, and stopped when the object goes. Local logins are trusted:
// the row-level security the tests check goes by the login, not by its password.
class PostgresCluster {
public:
    PostgresCluster() = default;
    ~PostgresCluster();
    PostgresCluster(const PostgresCluster &) = delete;
    PostgresCluster &operator=(const PostgresCluster &) = delete;

    // Whether the binaries are installed; when not, `why` says what to install.
    static bool available(QString &why);
    // Makes the cluster and its database "city" and starts it; false with `why`.
    bool start(QString &why);
    // Makes the cluster a streaming standby of `primary` (a base backup of it, following
    // its WAL) and starts it, read-only; false with `why`.
    bool startStandbyOf(const PostgresCluster &primary, QString &why);
    // Makes a standby the primary and waits until it takes writes.
    bool promote();
    // Stops the server (fast: open connections are cut), or starts it again (when it
    // is not running).
    bool stop();
    // Stops the server as a machine that dies would: at once, without a last checkpoint
    // and without sending a standby the WAL it has not had yet.
    bool stopAbruptly();
    bool startAgain();
    // Stops every process of the server (SIGSTOP), as a hung machine would, or lets them
    // go on (SIGCONT); false when they can't be found.
    bool freeze(bool frozen);

    // A libpq connection string to the database "city" as `user`; with a `standby`, one
    // that names both servers and takes whichever of them takes writes.
    QString connection(const QString &user, const PostgresCluster *standby = nullptr) const;
    // Runs SQL through psql as `user` (the cluster's owner by default) in `database`;
    // false with the error in `output`, else `output` holds the rows (fields split by '|').
    bool sql(const QString &statements, QString &output,
             const QString &user = QStringLiteral("city_admin"),
             const QString &database = QStringLiteral("city")) const;
    // Starts SQL through psql as the owner in `process`, without waiting for it.
    void sqlInBackground(QProcess &process, const QString &statements) const;
    // Runs a SQL file through psql as the owner.
    bool sqlFile(const QString &path, QString &output,
                 const QString &database = QStringLiteral("city")) const;

private:
    // The temporary folder, given to the server's user; false with `why`.
    bool makeFolder(QString &why);
    bool stopIn(const QString &mode);
    bool run(const QString &program, const QStringList &arguments, QString &output,
             bool asOwner) const;
    bool psql(const QStringList &arguments, const QString &user, QString &output) const;
    QStringList psqlArguments(const QString &user) const;

    QTemporaryDir folder;
    bool running = false;
};
