// SPDX-License-Identifier: GPL-3.0-or-later
// A number printed is never printed again after a power cut, on the real programs with a
// slow disk, whichever store of the day can be written: every sync of the server takes
// 60 ms longer, and at the moment each ticket message goes to the line the folders are
// kept as a power cut would leave them (only what finished syncs covered; see the
// preloaded library). The power goes right after ticket 1 is printed: the folders are
// rebuilt from that picture, and in the next run the next customer must get ticket 2,
// never 1 again, with the first customer still waiting. Counted from what the units
// printed.
#include "officeday.h"
#include "server/history/daystate.h"
#include "support/server/historyformat.h"

#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace {
const QStringList pressOnce{"--console", "--no-sound", "--press", "1"};

// The numbers the units printed, in their order.
QList<int> printedTickets(const QString &trace) {
    QList<int> tickets;
    const QRegularExpression printed(QStringLiteral("^printed ticket +(\\d+) "),
                                     QRegularExpression::MultilineOption);
    for (auto it = printed.globalMatch(trace); it.hasNext();)
        tickets << it.next().captured(1).toInt();
    return tickets;
}

// How many issued events of `ticket` the history in `folder` holds; -1 when it can't be
// read.
int issuedInHistory(const QString &folder, int ticket, QString &error) {
    int found = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "synced");
        db.setDatabaseName(QDir(folder).filePath("history.sqlite"));
        if (db.open()) {
            QSqlQuery query(db);
            query.prepare("SELECT count(*) FROM events WHERE kind = 'issued' AND ticket = ?");
            query.addBindValue(ticket);
            if (query.exec() && query.next())
                found = query.value(0).toInt();
            else
                error = query.lastError().text();
        } else {
            error = db.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase("synced");
    return found;
}

// How many issued events of `ticket` the day states below `folder` hold together.
int issuedInDayStates(const QString &folder, int ticket) {
    int found = 0;
    QDirIterator files(folder, {"*history-day.txt"}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        const std::optional<DayState> state =
            file.open(QIODevice::ReadOnly) ? DayState::fromText(file.readAll()) : std::nullopt;
        for (const HistoryItem &event : state ? state->events : QList<HistoryItem>())
            found += event.kind == HistoryItem::Kind::Issued && event.ticket == ticket;
    }
    return found;
}

} // namespace

class SlowDisk : public SystemFixture {
    Q_OBJECT

private slots:
    void initTestCase() {
#ifdef SANITIZED_BUILD
        QSKIP("a preloaded library does not mix with the sanitizers' runtime; this checks "
              "the order of the disk and the line, which the normal build shows");
#endif
    }
    void init();
    void cleanup();
    void powerCutRightAfterAPrintLosesNoNumber_data();
    void powerCutRightAfterAPrintLosesNoNumber();

private:
    // Starts the server on the slow disk, keeping the pictures of its prints in
    // `pictures`, until the units printed a ticket.
    void runUntilPrinted(const QString &pictures);
    // The picture of the one print the run made, of `ticket`.
    QString onlyPicture(const QString &pictures, int ticket);
    // Checks that the stores that take writes held the ticket's issued event in the picture.
    void checkKept(const QString &picture, int ticket);
    // Puts the followed folders back as the picture has them; the runtime folder is lost,
    // as in any reboot. The units start again meanwhile, a customer at button 1.
    void powerCut(const QString &picture);
    bool mountReadOnly();

    QTemporaryDir stateHome;
    QTemporaryDir runtime;
    QString happening;
    bool mounted = false;
};

void SlowDisk::init() {
    setUp();
    QVERIFY(stateHome.isValid() && runtime.isValid());
    for (QTemporaryDir *dir : {&stateHome, &runtime})
        for (const QString &name : QDir(dir->path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            QVERIFY(QDir(dir->filePath(name)).removeRecursively());
    const QDir dir(folder.path());
    for (const QString &name : dir.entryList({"history*", "vorenta.lock"}, QDir::Files))
        QVERIFY(QFile::remove(dir.filePath(name)));
    connect(&server, &QProcess::readyReadStandardOutput, this,
            [this]() { serverOutput += QString::fromUtf8(server.readAllStandardOutput()); });
}

void SlowDisk::cleanup() {
    stopProcess(server);
    if (mounted)
        officeday::run("umount", {folder.path()});
    mounted = false;
    tearDown();
}

bool SlowDisk::mountReadOnly() {
    mounted = officeday::bindReadOnly(folder.path(), folder.path());
    return mounted;
}

void SlowDisk::runUntilPrinted(const QString &pictures) {
    QStringList environment{QStringLiteral("LD_PRELOAD=") + SLOWSYNC_LIBRARY,
                            "SLOWSYNC_MS=60",
                            "SLOWSYNC_DIR=" + pictures,
                            "SLOWSYNC_FOLLOW=" + folder.path() + ':' + stateHome.path(),
                            "XDG_STATE_HOME=" + stateHome.path(),
                            "XDG_RUNTIME_DIR=" + runtime.path()};
    if (happening == "failing")
        environment << "SLOWSYNC_FAIL=history.sqlite";
    const qsizetype before = printedTickets(trace).size();
    systemrun::startServer(server, folder.path(), environment);
    QTRY_VERIFY_WITH_TIMEOUT(printedTickets(trace).size() > before, 20000);
}

QString SlowDisk::onlyPicture(const QString &pictures, int ticket) {
    const QStringList prints = QDir(pictures).entryList({"print-*"}, QDir::Dirs);
    if (prints.size() != 1 || prints.first().section('-', 2).trimmed().toInt() != ticket) {
        qWarning() << "pictures of the prints:" << prints;
        return {};
    }
    return QDir(pictures).filePath(prints.first());
}

void SlowDisk::checkKept(const QString &picture, int ticket) {
    QVERIFY2(!picture.isEmpty(), "no picture of the print");
    // The day state goes to the user's state folder while the working folder is read-only.
    const QString dayStates = picture + (happening == "readonly" ? "/1" : "/0");
    QStringList kept;
    for (QDirIterator files(picture, QDir::AllEntries | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
         files.hasNext();)
        kept << QDir(picture).relativeFilePath(files.next());
    QVERIFY2(issuedInDayStates(dayStates, ticket) == 1,
             qPrintable(QString("the day state of the print of ticket %1 does not hold it once; "
                                "the disk kept: %2")
                            .arg(ticket)
                            .arg(kept.join(' '))));
    if (!happening.isEmpty())
        return;
    QString error;
    const int events = issuedInHistory(picture + "/0", ticket, error);
    QVERIFY2(events == 1, qPrintable(QString("%1 issued events of ticket %2 in the history %3")
                                         .arg(events)
                                         .arg(ticket)
                                         .arg(error)));
}

void SlowDisk::powerCut(const QString &picture) {
    const bool readOnly = mounted;
    if (readOnly) {
        QVERIFY(officeday::run("umount", {folder.path()}));
        mounted = false;
    }
    const QStringList roots{folder.path(), stateHome.path()};
    for (int root = 0; root < roots.size(); ++root) {
        QDirIterator written(roots[root], {"*history*"}, QDir::Files | QDir::Hidden,
                             QDirIterator::Subdirectories);
        while (written.hasNext())
            QVERIFY(QFile::remove(written.next()));
        const QDir kept(picture + '/' + QString::number(root));
        QDirIterator files(kept.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString file = files.next();
            const QString to = QDir(roots[root]).filePath(kept.relativeFilePath(file));
            QVERIFY(QDir().mkpath(QFileInfo(to).path()));
            QVERIFY(QFile::copy(file, to));
        }
    }
    for (const QString &name :
         QDir(runtime.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        QVERIFY(QDir(runtime.filePath(name)).removeRecursively() ||
                QFile::remove(runtime.filePath(name)));
    // The units write the server's comports.txt into the folder while it can be written.
    stopProcess(units);
    startUnits(pressOnce);
    if (readOnly)
        QVERIFY(mountReadOnly());
}

void SlowDisk::powerCutRightAfterAPrintLosesNoNumber_data() {
    QTest::addColumn<QString>("happens");
    QTest::newRow("the history takes writes") << "";
    QTest::newRow("read-only folder") << "readonly";
    QTest::newRow("history of a newer format") << "newer";
    QTest::newRow("history's syncs fail") << "failing";
}

void SlowDisk::powerCutRightAfterAPrintLosesNoNumber() {
    QFETCH(QString, happens);
    happening = happens;
    if (happening == "newer")
        QVERIFY(setHistoryFormat(QDir(folder.path()).filePath("history.sqlite"), 7));
    startUnits(pressOnce);
    if (QTest::currentTestFailed())
        return;
    if (happening == "readonly" && !mountReadOnly())
        QSKIP("cannot bind-mount the folder read-only (needs root)");

    QTemporaryDir before;
    runUntilPrinted(before.path());
    server.kill();
    QVERIFY(server.waitForFinished(5000));
    const QString cut = onlyPicture(before.path(), 1);
    checkKept(cut, 1);
    if (QTest::currentTestFailed())
        return;
    powerCut(cut);
    if (QTest::currentTestFailed())
        return;

    // The next customer's ticket is 2, never 1 again, and the first is still waiting.
    QTemporaryDir after;
    runUntilPrinted(after.path());
    QVERIFY2(connectClerk(), "the server's listener did not open");
    QStringList printed;
    for (const int ticket : printedTickets(trace))
        printed << QString::number(ticket);
    QCOMPARE(printed, (QStringList{"1", "2"}));
    const officeday::Status queue = officeday::status(clerk, 0);
    QCOMPARE(queue.next, QByteArray("1"));
    QCOMPARE(queue.waiting, 2);
    checkKept(onlyPicture(after.path(), 2), 2);
    clerk.abort();
    QVERIFY2(stopProcess(server), "the server did not close cleanly");
    // Printed within the bound: the server never had to print before the disk.
    QVERIFY2(!serverOutput.contains("időben"), qPrintable(serverOutput));
}

QTEST_MAIN(SlowDisk)
#include "tst_slowdisk.moc"
