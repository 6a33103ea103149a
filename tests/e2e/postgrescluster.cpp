// SPDX-License-Identifier: GPL-3.0-or-later
#include "postgrescluster.h"

#include <csignal>
#include <pwd.h>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <unistd.h>

namespace {
// Runs a throwaway PostgreSQL server by calling its command-line tools as child processes. The
// server steps build an argument list and hand it to run(), which changes to the postgres user
// when the test is root. start() and startStandbyOf() fill the data folder in different ways, then
// both launch through startAgain(), which sets the running flag that stopIn() and freeze() go by.
// The temporary folder also holds the Unix socket, so clients pick a server by its folder, and two
// clusters can share one port number.
const QString binaries = QStringLiteral("/usr/lib/postgresql/15/bin");
// Only the socket file's name: nothing listens on TCP.
const QString port = QStringLiteral("55432");

QString binary(const QString &name) {
    return QDir(binaries).filePath(name);
}
} // namespace

// The body runs before the members go, so the server is asked to stop before QTemporaryDir removes
// its files.
PostgresCluster::~PostgresCluster() {
    stop();
}

bool PostgresCluster::available(QString &why) {
    for (const QString &name :
         {QStringLiteral("initdb"), QStringLiteral("pg_ctl"), QStringLiteral("psql")})
        if (!QFileInfo(binary(name)).isExecutable()) {
            why = QStringLiteral("no %1: install the Debian package postgresql").arg(binary(name));
            return false;
        }
    // makeFolder() uses the result of getpwnam() without a check of its own and relies on this
    // one.
    if (geteuid() == 0 && !getpwnam("postgres")) {
        why = QStringLiteral("running as root, with no user postgres to run PostgreSQL");
        return false;
    }
    return true;
}

bool PostgresCluster::run(const QString &program, const QStringList &arguments, QString &output,
                          bool asOwner) const {
    QProcess process;
    // Error messages arrive in the same text as normal output, which is how `why` and `output` get
    // the reason for a failure.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The postgres user may have no access to the test's own working folder, but it owns this one.
    process.setWorkingDirectory(folder.path());
    // initdb and the server refuse to run as root.
    if (asOwner && geteuid() == 0)
        process.start(QStringLiteral("runuser"),
                      QStringList{QStringLiteral("-u"), QStringLiteral("postgres"),
                                  QStringLiteral("--"), program} +
                          arguments);
    else
        process.start(program, arguments);
    // False also when the program could not be started, not just after 60 s.
    const bool done = process.waitForFinished(60000);
    output = QString::fromLocal8Bit(process.readAll()).trimmed();
    return done && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool PostgresCluster::makeFolder(QString &why) {
    if (!available(why))
        return false;
    if (!folder.isValid()) {
        why = folder.errorString();
        return false;
    }
    // QTemporaryDir makes a folder that only its creator may enter, so as root it must change
    // hands before initdb runs as postgres.
    if (geteuid() == 0) {
        const passwd *owner = getpwnam("postgres");
        if (chown(QFile::encodeName(folder.path()).constData(), owner->pw_uid, owner->pw_gid) !=
            0) {
            why = QStringLiteral("cannot give the cluster's folder to postgres");
            return false;
        }
    }
    return true;
}

bool PostgresCluster::start(QString &why) {
    if (!makeFolder(why))
        return false;
    // The tool's output lands in `why` first and gets its prefix below.
    if (!run(binary(QStringLiteral("initdb")),
             {QStringLiteral("-D"), folder.filePath(QStringLiteral("data")), QStringLiteral("-U"),
              QStringLiteral("city_admin"), QStringLiteral("-A"), QStringLiteral("trust"),
              QStringLiteral("--no-sync"), QStringLiteral("-E"), QStringLiteral("UTF8")},
             why, true)) {
        why = QStringLiteral("initdb failed: ") + why;
        return false;
    }
    if (!startAgain()) {
        why = QStringLiteral("the server did not start");
        return false;
    }
    QString output;
    // The database "city" does not exist yet, so this connects to "postgres", which initdb made.
    if (!psql({QStringLiteral("-d"), QStringLiteral("postgres"), QStringLiteral("-c"),
               QStringLiteral("CREATE DATABASE city")},
              QStringLiteral("city_admin"), output)) {
        why = output;
        return false;
    }
    return true;
}

// The primary must be running, as the copy is fetched through its socket. "city" comes with the
// copy, so no database is created here.
bool PostgresCluster::startStandbyOf(const PostgresCluster &primary, QString &why) {
    if (!makeFolder(why))
        return false;
    // -R leaves standby.signal and the primary's address in the copy, so it starts as a
    // standby that streams from the primary; a fast checkpoint starts the copy at once
    // instead of after a spread one of minutes.
    if (!run(binary(QStringLiteral("pg_basebackup")),
             {QStringLiteral("-D"), folder.filePath(QStringLiteral("data")), QStringLiteral("-h"),
              primary.folder.path(), QStringLiteral("-p"), port, QStringLiteral("-U"),
              QStringLiteral("city_admin"), QStringLiteral("-R"), QStringLiteral("-X"),
              QStringLiteral("stream"), QStringLiteral("--checkpoint=fast"),
              QStringLiteral("--no-sync")},
             why, true)) {
        why = QStringLiteral("pg_basebackup failed: ") + why;
        return false;
    }
    if (!startAgain()) {
        why = QStringLiteral("the standby did not start");
        return false;
    }
    return true;
}

bool PostgresCluster::promote() {
    QString output;
    const bool promoted = run(binary(QStringLiteral("pg_ctl")),
                              {QStringLiteral("-D"), folder.filePath(QStringLiteral("data")),
                               QStringLiteral("-w"), QStringLiteral("promote")},
                              output, true);
    if (!promoted)
        qWarning().noquote() << "pg_ctl promote:" << output;
    return promoted;
}

bool PostgresCluster::startAgain() {
    if (running)
        return true;
    QString output;
    // With -w, pg_ctl returns once the server is ready, so SQL can follow at once. The -l file
    // takes the server's output, which would otherwise go to a pipe that ends with run(). Turning
    // fsync off saves time and still survives stopAbruptly(), because the operating system keeps
    // what was already written.
    running = run(
        binary(QStringLiteral("pg_ctl")),
        {QStringLiteral("-D"), folder.filePath(QStringLiteral("data")), QStringLiteral("-l"),
         folder.filePath(QStringLiteral("server.log")), QStringLiteral("-w"), QStringLiteral("-o"),
         QStringLiteral("-k %1 -p %2 -c listen_addresses='' -c fsync=off").arg(folder.path(), port),
         QStringLiteral("start")},
        output, true);
    if (!running)
        qWarning().noquote() << "pg_ctl start:" << output;
    return running;
}

bool PostgresCluster::stop() {
    return stopIn(QStringLiteral("fast"));
}

bool PostgresCluster::stopAbruptly() {
    return stopIn(QStringLiteral("immediate"));
}

// A frozen server can't act on the stop signal, so call freeze(false) first.
bool PostgresCluster::stopIn(const QString &mode) {
    if (!running)
        return true;
    QString output;
    // When pg_ctl fails, running stays true and a later stop, such as the destructor's, tries
    // again.
    running = !run(binary(QStringLiteral("pg_ctl")),
                   {QStringLiteral("-D"), folder.filePath(QStringLiteral("data")),
                    QStringLiteral("-m"), mode, QStringLiteral("-w"), QStringLiteral("stop")},
                   output, true);
    return !running;
}

bool PostgresCluster::freeze(bool frozen) {
    QFile pidFile(folder.filePath(QStringLiteral("data/postmaster.pid")));
    if (!running || !pidFile.open(QIODevice::ReadOnly))
        return false;
    const qint64 postmaster = pidFile.readLine().trimmed().toLongLong();
    // Text that is no number gives 0, and kill() with 0 or a negative number would signal a whole
    // process group, for 0 the test's own.
    if (postmaster <= 0)
        return false;
    // The postmaster first, so it starts no new process meanwhile, then its children.
    QList<qint64> processes{postmaster};
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (name) state ppid ...: the name may hold spaces, the last ')' ends it.
        const QByteArray line = stat.readAll();
        // For "42 (a b) S 17 ..." the part kept is "S 17 ...", so fields[1] is the parent, 17.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == postmaster)
            processes << entry.toLongLong();
    }
    bool all = true;
    // The kill() stands before `&& all`, so one failure doesn't keep the remaining processes from
    // being signalled.
    for (const qint64 process : processes)
        all = ::kill(pid_t(process), frozen ? SIGSTOP : SIGCONT) == 0 && all;
    return all;
}

QString PostgresCluster::connection(const QString &user, const PostgresCluster *standby) const {
    // libpq applies a single port to both hosts and passes over a server that is read-only.
    if (standby)
        return QStringLiteral("host=%1,%2 port=%3 dbname=city user=%4 "
                              "target_session_attrs=read-write")
            .arg(folder.path(), standby->folder.path(), port, user);
    return QStringLiteral("host=%1 port=%2 dbname=city user=%3").arg(folder.path(), port, user);
}

// -X keeps a personal psqlrc out. ON_ERROR_STOP matters for files: without it psql goes on after
// an SQL error and still exits with 0.
QStringList PostgresCluster::psqlArguments(const QString &user) const {
    return {QStringLiteral("-h"), folder.path(),
            QStringLiteral("-p"), port,
            QStringLiteral("-U"), user,
            QStringLiteral("-X"), QStringLiteral("-q"),
            QStringLiteral("-A"), QStringLiteral("-t"),
            QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1")};
}

bool PostgresCluster::psql(const QStringList &arguments, const QString &user,
                           QString &output) const {
    return run(binary(QStringLiteral("psql")), psqlArguments(user) + arguments, output, false);
}

// run() would wait for the end, so psql is started directly. The caller must keep `process` alive,
// since destroying a QProcess kills its program.
void PostgresCluster::sqlInBackground(QProcess &process, const QString &statements) const {
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(binary(QStringLiteral("psql")),
                  psqlArguments(QStringLiteral("city_admin")) +
                      QStringList{QStringLiteral("-d"), QStringLiteral("city"),
                                  QStringLiteral("-c"), statements});
}

// psql sends the whole -c string as one request, so several statements share a transaction unless
// they contain their own BEGIN or COMMIT.
bool PostgresCluster::sql(const QString &statements, QString &output, const QString &user,
                          const QString &database) const {
    return psql({QStringLiteral("-d"), database, QStringLiteral("-c"), statements}, user, output);
}

// A relative path is looked up in the cluster's folder, the working folder run() sets.
bool PostgresCluster::sqlFile(const QString &path, QString &output, const QString &database) const {
    return psql({QStringLiteral("-d"), database, QStringLiteral("-f"), path},
                QStringLiteral("city_admin"), output);
}
