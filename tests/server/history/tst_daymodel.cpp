// SPDX-License-Identifier: GPL-3.0-or-later
// Random office days against a ledger of its own. A server runs in a worker process (this
// test's own program started with --worker) that presses, takes, calls by number,
// deletes, announces and starts new days as told; the test kills it (SIGKILL) or stops it
// in order at random moments, and between runs deletes, damages, backs up and restores
// its history file, gives it a newer format for a while, moves it away while the server
// runs, sets the clock back, sets it a day ahead and puts it right (within a run and
// across a restart), lets a night pass between runs, and makes the folder read-only for a
// while (where it is, at another path, or with the user's state folder: the whole disk). The
// ledger knows only what the worker said it printed and which tickets the clerks took: no
// number may be printed twice in a day, and every start must give back exactly the customers
// still waiting, in their order. With the city's database on (a PostgreSQL of the test's
// own), the centre must at the end hold every print and every take of the ledger, each once.
#include "e2e/postgrescluster.h"
#include "server/central/centralconfig.h"
#include "server/history/historydatabase.h"
#include "server/server.h"
#include "support/readonlymount.h"
#include "support/scriptedprompts.h"
#include "support/server/fakeserialport.h"
#include "support/server/historyformat.h"

#include <array>
#include <deque>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QtTest>

namespace {
// The ticket's print waits at most this long for the stores, as the cycle does.
constexpr int printBoundMs = 2000;
constexpr int settleMs = 5000;

void waitUntil(const std::function<bool()> &done, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && !timer.hasExpired(ms)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

// The worker: one server in `folder`, driven by a line per command on its standard input,
// answering a line for each on its standard output.
int runWorker(const QString &folder) {
    ScriptedPrompts prompts;
    FakeSerialPort port;
    std::unique_ptr<Server> server;
    qint64 clockOffset = 0;
    qint64 bootOffset = 0;
    const std::function<BootTime()> realBootTime = bootClock();
    QTextStream in(stdin);
    QTextStream out(stdout);
    const auto settle = [&] {
        waitUntil([&] { return server->history.durable(); }, settleMs);
    };
    while (!in.atEnd()) {
        const QStringList words = in.readLine().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        const QString command = words[0];
        const auto number = [&](int i) {
            return words.value(i).toInt();
        };
        QString answer = QStringLiteral("ok");
        if (command == QLatin1String("start")) {
            clockOffset = words.value(1).toLongLong();
            bootOffset = words.value(2).toLongLong();
            server = std::make_unique<Server>(folder, prompts, port);
            server->history.clock = [&clockOffset] {
                return QDateTime::currentDateTime().addSecs(clockOffset);
            };
            // The machine stays up: a night between runs moves its boot-time clock too.
            server->history.bootTime = [&bootOffset, &realBootTime] {
                BootTime now = realBootTime();
                now.ms += bootOffset * 1000;
                return now;
            };
            server->start(words.value(3) == QLatin1String("newday"));
            QStringList queues;
            for (quint8 queue = 0; queue < Queues::queueCount; ++queue) {
                QStringList tickets;
                const auto waiting = quint16(server->queues.getfifostatus(queue) >> 16);
                for (quint16 place = 0; place < waiting; ++place)
                    tickets << QString::number(server->queues.waitingTicket(queue, place));
                queues << tickets.join(QLatin1Char(','));
            }
            answer = QStringLiteral("started %1 next %2")
                         .arg(queues.join(QLatin1Char('|')))
                         .arg(server->queues.ticketcounter());
        } else if (command == QLatin1String("clock")) {
            clockOffset = words.value(1).toLongLong();
        } else if (command == QLatin1String("press")) {
            const auto queue = quint8(number(1));
            const quint32 queued = server->queues.setinfifo(queue);
            const quint64 token = server->cycle.recordIssued(queue, queued, true);
            waitUntil([&] { return server->history.issuedWritten(token); }, printBoundMs);
            answer = QStringLiteral("printed %1").arg(queued & 0xFFFF);
        } else if (command == QLatin1String("take")) {
            const auto counter = quint8(number(1));
            if (server->queues.getfifostatus(counter) >> 16 == 0) {
                answer = QStringLiteral("none");
            } else {
                answer = QStringLiteral("took %1").arg(server->queues.waitingTicket(counter, 0));
                server->queues.getfromfifo(counter);
            }
        } else if (command == QLatin1String("call") || command == QLatin1String("delete")) {
            const auto counter = quint8(number(1));
            const auto ticket = quint16(number(2));
            const bool call = command == QLatin1String("call");
            if (call)
                server->queues.armCall(ticket, counter);
            else
                server->queues.deleteCall(ticket);
            Q_EMIT server->terminals.callCommanded(call ? TerminalRequest::Kind::CallNumber
                                                        : TerminalRequest::Kind::DeleteCall,
                                                   ticket, counter);
        } else if (command == QLatin1String("announce")) {
            // The displays acknowledge the call, so the line is free for the next one.
            const qsizetype sent = port.written.size();
            server->cycle.sendnextcalling();
            if (port.written.size() > sent)
                port.deliver(QByteArray("!CENTRAL*\x00", 10));
        } else if (command == QLatin1String("newday")) {
            server->startNewDay();
        } else if (command == QLatin1String("stop")) {
            server->shutdown();
            server.reset();
            out << "stopped" << Qt::endl;
            continue;
        }
        if (server)
            settle();
        out << answer << Qt::endl;
    }
    return 0;
}

// What `centre` has more and less than `ledger` (both sorted), for a failure's message.
QString differences(const QStringList &centre, const QStringList &ledger) {
    QStringList extra = centre;
    QStringList missing;
    for (const QString &event : ledger)
        if (!extra.removeOne(event))
            missing << event;
    return QStringLiteral("the centre lacks: %1; the centre has more: %2")
        .arg(missing.join(QLatin1String(", ")), extra.join(QLatin1String(", ")));
}

const QStringList historyFiles{QStringLiteral("history.sqlite"),
                               QStringLiteral("history.sqlite-wal"),
                               QStringLiteral("history.sqlite-shm")};
} // namespace

class TestDayModel : public QObject {
    Q_OBJECT

private slots:
    void cleanupTestCase() { cluster.reset(); }
    void randomDaysKeepEveryCustomer_data();
    void randomDaysKeepEveryCustomer();
    void randomDaysReachTheCentreOnce_data();
    void randomDaysReachTheCentreOnce();

private:
    // Where the folder is read-only, if anywhere: where it is, at another path the server
    // is started on (writable again at its own), or with the user's state folder too.
    enum class ReadOnly { None, Here, Elsewhere, WholeDisk };

    // `office` names the office the worker ships to the centre as; empty for none.
    void runModel(quint32 seed, int steps, const QString &office);
    QString ask(const QString &command);
    void start(bool newDay = false);
    void checkStart(const QString &answer);
    void stopOrKill(bool orderly);
    void fault(QRandomGenerator &random);
    void nightPasses();
    // The folder writable and the history of its own format again.
    void historyPutRight();
    void readOnlyBegins(QRandomGenerator &random);
    void writableAgain();
    // The ledger's prints and takes as the centre holds them, of the days before `before`
    // only when it is valid.
    QStringList centreEvents(const QDate &before = {}) const;
    QStringList happenedBefore(const QDate &before) const;
    // Whether a fault that loses the history file's older days may come now: the centre
    // already holds them, so what the office then loses was not lost by the server.
    bool olderDaysAtCentre();

    QString folder;
    QString backup;
    QString stateHome;
    QString elsewhere;
    QString office;
    std::unique_ptr<QProcess> worker;
    std::unique_ptr<PostgresCluster> cluster;
    ReadOnlyMounts mounts;
    ReadOnly readOnly = ReadOnly::None;
    bool mountsRefused = false;
    qint64 clockOffset = 0;
    qint64 bootOffset = 0;
    // The clock set a day ahead, not yet put right.
    bool clockAhead = false;
    bool newerFormat = false;
    bool backedUp = false;
    int moves = 0;
    QStringList trail;
    // The ledger.
    std::array<std::deque<int>, 8> waiting;
    QSet<int> printedToday;
    QSet<int> takenToday;
    int lastPrinted = 0;
    QDate today;
    // Every print ("day issued ticket") and take ("day taken ticket counter") of the run.
    QStringList happened;
};

void TestDayModel::randomDaysKeepEveryCustomer_data() {
    QTest::addColumn<quint32>("seed");
    // The sanitizers make every step several times slower: a few seeds show what they
    // check (the memory of the same code), the normal build runs all.
#ifdef SANITIZED_BUILD
    const quint32 seeds = 3;
#else
    const quint32 seeds = 20;
#endif
    for (quint32 seed = 1; seed <= seeds; ++seed)
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
}

void TestDayModel::randomDaysKeepEveryCustomer() {
    QFETCH(quint32, seed);
    runModel(seed, 300, {});
}

void TestDayModel::randomDaysReachTheCentreOnce_data() {
    QTest::addColumn<quint32>("seed");
    // A few seeds of the same model: the centre is what they add.
    for (quint32 seed = 1; seed <= 3; ++seed)
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
}

void TestDayModel::randomDaysReachTheCentreOnce() {
#ifdef SANITIZED_BUILD
    QSKIP("skipped: a real PostgreSQL checks behaviour, not memory safety; it runs in the "
          "normal build");
#endif
    QFETCH(quint32, seed);
    QString why;
    if (!PostgresCluster::available(why))
        QSKIP(qPrintable(QStringLiteral("skipped: ") + why));
    QString output;
    if (!cluster) {
        auto started = std::make_unique<PostgresCluster>();
        QVERIFY2(started->start(why), qPrintable(why));
        QVERIFY2(started->sqlFile(CENTRAL_SCHEMA, output), qPrintable(output));
        cluster = std::move(started);
    }
    // An office of its own for each seed.
    const QString code = QStringLiteral("M%1").arg(seed);
    QVERIFY2(
        cluster->sql(
            QStringLiteral("SELECT calling.add_office('office_m%1', '%2')").arg(seed).arg(code),
            output),
        qPrintable(output));
    runModel(seed, 300, code);
}

QStringList TestDayModel::centreEvents(const QDate &before) const {
    QString output;
    if (!cluster->sql(QStringLiteral("SELECT day || ' ' || kind || ' ' || ticket || CASE kind "
                                     "WHEN 'taken' THEN ' ' || counter ELSE '' END FROM "
                                     "calling.events WHERE office = '%1' AND kind IN "
                                     "('issued', 'taken')%2")
                          .arg(office, before.isValid() ? QStringLiteral(" AND day < '%1'")
                                                              .arg(before.toString(Qt::ISODate))
                                                        : QString()),
                      output))
        return {"failed: " + output};
    QStringList events = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    events.sort();
    return events;
}

QStringList TestDayModel::happenedBefore(const QDate &before) const {
    const QString day = before.toString(Qt::ISODate);
    QStringList events;
    for (const QString &event : happened)
        if (event.left(10) < day)
            events << event;
    events.sort();
    return events;
}

bool TestDayModel::olderDaysAtCentre() {
    if (office.isEmpty())
        return true;
    const QStringList older = happenedBefore(today);
    if (older.isEmpty() || centreEvents(today) == older)
        return true;
    trail << "fault left out: the centre lacks earlier days the history alone holds";
    return false;
}

QString TestDayModel::ask(const QString &command) {
    trail << command;
    worker->write(command.toLatin1() + '\n');
    QElapsedTimer timer;
    timer.start();
    while (!worker->canReadLine() && !timer.hasExpired(30000))
        worker->waitForReadyRead(100);
    const QString answer = QString::fromLatin1(worker->readLine()).trimmed();
    trail << "  " + answer;
    return answer;
}

void TestDayModel::start(bool newDay) {
    worker = std::make_unique<QProcess>();
    worker->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Read-only at another path, the server is started there.
    worker->start(QCoreApplication::applicationFilePath(),
                  {"--worker", readOnly == ReadOnly::Elsewhere ? elsewhere : folder});
    QVERIFY(worker->waitForStarted());
    const QString answer = ask(QStringLiteral("start %1 %2%3")
                                   .arg(clockOffset)
                                   .arg(bootOffset)
                                   .arg(newDay ? " newday" : ""));
    if (newDay) {
        waiting = {};
        printedToday.clear();
        takenToday.clear();
        lastPrinted = 0;
    }
    checkStart(answer);
}

void TestDayModel::checkStart(const QString &answer) {
    const QStringList parts = answer.split(QLatin1Char(' '));
    QVERIFY2(parts.size() == 4 && parts[0] == "started", qPrintable(answer));
    const QStringList queues = parts[1].split(QLatin1Char('|'));
    QCOMPARE(queues.size(), 8);
    for (int queue = 0; queue < 8; ++queue) {
        QStringList expected;
        for (const int ticket : waiting[queue])
            expected << QString::number(ticket);
        QVERIFY2(queues[queue] == expected.join(QLatin1Char(',')),
                 qPrintable(QStringLiteral("queue %1 came back as \"%2\", the ledger has \"%3\"")
                                .arg(queue)
                                .arg(queues[queue], expected.join(QLatin1Char(',')))));
    }
    QCOMPARE(parts[3].toInt(), lastPrinted >= 999 ? 1 : lastPrinted + 1);
}

void TestDayModel::stopOrKill(bool orderly) {
    if (orderly) {
        QCOMPARE(ask("stop"), QString("stopped"));
        worker->closeWriteChannel();
        QVERIFY(worker->waitForFinished(10000));
    } else {
        worker->kill();
        worker->waitForFinished(10000);
        trail << "killed";
    }
    worker.reset();
}

void TestDayModel::fault(QRandomGenerator &random) {
    // Nobody changes the files of a read-only folder.
    if (readOnly != ReadOnly::None)
        return;
    const QDir dir(folder);
    const QString file = dir.filePath("history.sqlite");
    // A newer format is put back soon, as an administrator who downgraded by mistake does.
    switch (newerFormat && random.bounded(2) == 0 ? 4 : random.bounded(5)) {
    case 0:
        if (!olderDaysAtCentre())
            return;
        trail << "history deleted";
        for (const QString &name : historyFiles)
            QFile::remove(dir.filePath(name));
        newerFormat = false;
        break;
    case 1:
        trail << "history backed up";
        QDir(backup).removeRecursively();
        QDir().mkpath(backup);
        for (const QString &name : historyFiles)
            QFile::copy(dir.filePath(name), QDir(backup).filePath(name));
        backedUp = QFile::exists(QDir(backup).filePath("history.sqlite"));
        break;
    case 2:
        if (!backedUp || !olderDaysAtCentre())
            return;
        trail << "backup copied back";
        for (const QString &name : historyFiles) {
            QFile::remove(dir.filePath(name));
            QFile::copy(QDir(backup).filePath(name), dir.filePath(name));
        }
        newerFormat = false;
        break;
    case 3: {
        QFile damaged(file);
        if (damaged.size() < 3 * 4096 || !olderDaysAtCentre() ||
            !damaged.open(QIODevice::ReadWrite))
            return;
        const qint64 page = 1 + random.bounded(int(damaged.size() / 4096) - 1);
        trail << QStringLiteral("page %1 damaged").arg(page);
        damaged.seek(page * 4096);
        damaged.write(QByteArray(4096, '\x5a'));
        break;
    }
    default:
        if (!QFile::exists(file))
            return;
        newerFormat = !newerFormat;
        trail << (newerFormat ? "history given a newer format" : "history's format put back");
        QVERIFY(setHistoryFormat(file, newerFormat ? 99 : historydatabase::schemaVersion));
        break;
    }
}

void TestDayModel::historyPutRight() {
    if (readOnly != ReadOnly::None)
        writableAgain();
    if (newerFormat) {
        newerFormat = false;
        trail << "history's format put back";
        QVERIFY(setHistoryFormat(QDir(folder).filePath("history.sqlite"),
                                 historydatabase::schemaVersion));
    }
}

void TestDayModel::nightPasses() {
    // From the clock as it stands (put right, maybe set back a little) to the next
    // morning's nine: the boot-time clock sees the same night go by.
    const QDateTime now = QDateTime::currentDateTime();
    const qint64 wall = clockOffset - (clockAhead ? 86400 : 0);
    today = today.addDays(1);
    const qint64 night = now.addSecs(wall).secsTo(QDateTime(today, QTime(9, 0)));
    clockOffset = wall + night;
    bootOffset += night;
    clockAhead = false;
    trail << QStringLiteral("a night of %1 s passes").arg(night);
    waiting = {};
    printedToday.clear();
    lastPrinted = 0;
}

void TestDayModel::readOnlyBegins(QRandomGenerator &random) {
    readOnly = ReadOnly(1 + random.bounded(3));
    bool mounted = false;
    switch (readOnly) {
    case ReadOnly::Elsewhere:
        QDir().mkpath(elsewhere);
        mounted = mounts.mount(folder, elsewhere);
        break;
    case ReadOnly::WholeDisk:
        // The user's state folder can't take the day state either: only the runtime one.
        QDir().mkpath(stateHome);
        mounted = mounts.mount(folder, folder) && mounts.mount(stateHome, stateHome);
        break;
    default:
        mounted = mounts.mount(folder, folder);
        break;
    }
    if (!mounted) {
        mounts.unmountAll();
        readOnly = ReadOnly::None;
        mountsRefused = true;
        qInfo("read-only periods left out: the folder cannot be bind-mounted here (needs root)");
        return;
    }
    trail << (readOnly == ReadOnly::Elsewhere   ? "folder read-only at another path"
              : readOnly == ReadOnly::WholeDisk ? "the whole disk read-only"
                                                : "folder read-only");
}

void TestDayModel::writableAgain() {
    mounts.unmountAll();
    readOnly = ReadOnly::None;
    trail << "folder writable again";
}

void TestDayModel::runModel(quint32 seed, int steps, const QString &centralOffice) {
    // In memory where the machine has it: what is checked here is what the stores hold,
    // not how long the disk takes to sync them.
    const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/")
                                                                   : QDir::tempPath() + '/';
    QTemporaryDir dir(base + QStringLiteral("daymodel-XXXXXX"));
    QTemporaryDir aside(base + QStringLiteral("daymodel-aside-XXXXXX"));
    QVERIFY(dir.isValid() && aside.isValid());
    folder = dir.path();
    backup = aside.filePath("backup");
    elsewhere = aside.filePath("elsewhere");
    stateHome = aside.filePath("state");
    office = centralOffice;
    // The saved states outside the folder belong to this run alone.
    qputenv("XDG_STATE_HOME", stateHome.toUtf8());
    qputenv("XDG_RUNTIME_DIR", aside.filePath("runtime").toUtf8());
    // Before the folders go: nothing may hold them.
    const auto release = qScopeGuard([this] {
        // What led to a failure.
        if (QTest::currentTestFailed())
            qWarning(
                "%s",
                qPrintable(
                    trail.mid(std::max<qsizetype>(0, trail.size() - 60)).join(QLatin1Char('\n'))));
        if (worker) {
            worker->kill();
            worker->waitForFinished(10000);
            worker.reset();
        }
        mounts.unmountAll();
        readOnly = ReadOnly::None;
    });
    if (!office.isEmpty()) {
        QFile ini(dir.filePath(QString::fromLatin1(CentralConfig::fileName)));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("connection=%1\noffice=%2\n")
                      .arg(cluster->connection("office_" + office.toLower()), office)
                      .toUtf8());
    }
    // Noon: the clock set back now and then stays on today.
    today = QDate::currentDate();
    clockOffset = QDateTime::currentDateTime().secsTo(QDateTime(today, QTime(12, 0)));
    bootOffset = 0;
    newerFormat = backedUp = clockAhead = false;
    moves = 0;
    trail.clear();
    waiting = {};
    printedToday.clear();
    takenToday.clear();
    happened.clear();
    lastPrinted = 0;
    QRandomGenerator random(seed);
    qInfo("seed %u", seed);
    start();
    for (int step = 0; step < steps && !QTest::currentTestFailed(); ++step) {
        if (!worker) {
            const int roll = int(random.bounded(12));
            if (roll < 4)
                fault(random);
            else if (roll < 5)
                nightPasses();
            else if (roll < 6 && readOnly == ReadOnly::None && !mountsRefused)
                readOnlyBegins(random);
            else if (roll < 9 && readOnly != ReadOnly::None)
                writableAgain();
            if (QTest::currentTestFailed())
                return;
            start();
            continue;
        }
        const int roll = int(random.bounded(100));
        const int counter = int(random.bounded(8));
        if (roll < 34) {
            const QString answer = ask(QStringLiteral("press %1").arg(counter));
            QVERIFY2(answer.startsWith("printed "), qPrintable(answer));
            const int ticket = answer.section(' ', 1).toInt();
            QVERIFY2(!printedToday.contains(ticket),
                     qPrintable(QStringLiteral("ticket %1 printed twice today").arg(ticket)));
            printedToday.insert(ticket);
            happened << QStringLiteral("%1 issued %2").arg(today.toString(Qt::ISODate)).arg(ticket);
            lastPrinted = ticket;
            waiting[counter].push_back(ticket);
        } else if (roll < 60) {
            const QString answer = ask(QStringLiteral("take %1").arg(counter));
            const QString expected = waiting[counter].empty()
                                         ? QStringLiteral("none")
                                         : QStringLiteral("took %1").arg(waiting[counter].front());
            QCOMPARE(answer, expected);
            if (!waiting[counter].empty()) {
                const int ticket = waiting[counter].front();
                waiting[counter].pop_front();
                takenToday.insert(ticket);
                happened << QStringLiteral("%1 taken %2 %3")
                                .arg(today.toString(Qt::ISODate))
                                .arg(ticket)
                                .arg(counter);
                // Deleted before it went out, the take is undone: the customer waits at
                // the head of the queue again.
                if (random.bounded(4) == 0) {
                    QCOMPARE(ask(QStringLiteral("delete %1 %2").arg(counter).arg(ticket)),
                             QString("ok"));
                    waiting[counter].push_front(ticket);
                }
            }
        } else if (roll < 64) {
            // A call by number, mostly of a ticket printed today, and then and now deleted.
            // Of a ticket not taken today: a take's call asked again before it went out stays
            // the take's, which the ledger does not follow.
            const QList<int> untaken = (printedToday - takenToday).values();
            const int ticket = untaken.isEmpty() || random.bounded(4) == 0
                                   ? int(random.bounded(1, 999))
                                   : untaken.at(random.bounded(int(untaken.size())));
            if (takenToday.contains(ticket))
                continue;
            QCOMPARE(ask(QStringLiteral("call %1 %2").arg(counter).arg(ticket)), QString("ok"));
            if (random.bounded(2) == 0)
                QCOMPARE(ask(QStringLiteral("delete %1 %2").arg(counter).arg(ticket)),
                         QString("ok"));
        } else if (roll < 76) {
            QCOMPARE(ask("announce"), QString("ok"));
        } else if (roll < 81) {
            stopOrKill(false);
        } else if (roll < 84) {
            stopOrKill(true);
        } else if (roll < 86 && readOnly != ReadOnly::None) {
            // Writable again while the server runs, where it runs.
            if (readOnly != ReadOnly::Elsewhere)
                writableAgain();
        } else if (roll < 86) {
            // Moved away while the server runs: it starts a new file at the path.
            const QString file = QDir(folder).filePath("history.sqlite");
            if (QFile::exists(file) && olderDaysAtCentre()) {
                trail << "history moved away";
                QVERIFY(QFile::rename(file, file + QStringLiteral(".moved-%1").arg(++moves)));
            }
        } else if (roll < 88) {
            clockOffset -= 600 + int(random.bounded(3000));
            QCOMPARE(ask(QStringLiteral("clock %1").arg(clockOffset)), QString("ok"));
        } else if (roll < 89) {
            // A day ahead and back, the ledger unchanged: the office stays on its day.
            clockOffset += clockAhead ? -86400 : 86400;
            clockAhead = !clockAhead;
            trail << (clockAhead ? "clock set a day ahead" : "clock put right");
            QCOMPARE(ask(QStringLiteral("clock %1").arg(clockOffset)), QString("ok"));
        } else if (roll < 90) {
            QCOMPARE(ask("newday"), QString("ok"));
            waiting = {};
            printedToday.clear();
            takenToday.clear();
            lastPrinted = 0;
        } else {
            // The next stop is a kill more often than not; its faults follow it.
            stopOrKill(random.bounded(3) == 0);
        }
    }
    if (QTest::currentTestFailed())
        return;
    // What this seed went through, to see that its faults were met.
    const auto times = [this](const QString &begins) {
        return trail.filter(QRegularExpression("^" + begins)).size();
    };
    qInfo("seed %u: %lld deleted, %lld backups copied back, %lld damaged, %lld moved away, %lld "
          "newer formats, %lld read-only periods (%lld of the whole disk), %lld nights",
          seed, times("history deleted"), times("backup copied back"), times("page \\d+ damaged"),
          times("history moved away"), times("history given a newer format"),
          times("(folder read-only|the whole disk read-only)"), times("the whole disk read-only"),
          times("a night of"));
    if (!office.isEmpty()) {
        // A server that can write its history ships what it has not yet: then the centre
        // holds every print and take of the ledger, each once.
        if (worker && (readOnly != ReadOnly::None || newerFormat))
            stopOrKill(true);
        historyPutRight();
        if (!worker)
            start();
        happened.sort();
        QElapsedTimer shipping;
        shipping.start();
        QStringList centre = centreEvents();
        while (centre != happened && !shipping.hasExpired(30000)) {
            QTest::qWait(100);
            centre = centreEvents();
        }
        QVERIFY2(centre == happened, qPrintable(differences(centre, happened)));
    }
    if (worker && !QTest::currentTestFailed())
        stopOrKill(true);
}

int main(int argc, char *argv[]) {
    if (argc == 3 && qstrcmp(argv[1], "--worker") == 0) {
        QCoreApplication app(argc, argv);
        return runWorker(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    TestDayModel test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_daymodel.moc"
