// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/codepage.h"
#include "server/core/commlog.h"
#include "server/core/serversettings.h"
#include "server/history/historydatabase.h"
#include "server/history/historywriter.h"
#include "server/history/reportcommand.h"
#include "server/history/tickethistory.h"
#include "support/scriptedprompts.h"
#include "support/server/historyformat.h"

#include <memory>
#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

// The ticket history on a real SQLite file: what one run records, what the next start
// gets back of the day, and how it keeps every event through a disk that refuses them,
// a clock set back and a damaged file.
class TestTicketHistory : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void restoresQueuesCallsAndNumbering();
    void restoresAcrossAChainOfStops();
    void whatTheNextStartRestores_data();
    void whatTheNextStartRestores();
    void aRunAcrossMidnightRestoresOnlyTodaysTickets();
    void numberingGoesOnAfterTheWrapFrom999();
    void eventsLinkToTheirOwnTicketAfterNumbersRepeat();
    void createsVersionedSchemaInWalMode();
    void routedCustomersComeBackFromEitherStore_data();
    void routedCustomersComeBackFromEitherStore();
    void aFileOfTheEarlierFormatTakesTransfers();
    void aLockedFileLosesNothingAndIsReportedOnceEachWay();
    void unusableFileIsReportedAndCallingGoesOn();
    void earlierDaysOnlyTheDayStateKeptReachTheFile_data();
    void earlierDaysOnlyTheDayStateKeptReachTheFile();
    void aClockSetBackNeverMakesAWaitNegative();
    void damagedFileIsMovedAsideAndWhatCanBeReadIsKept();
    void reportRefuses_data();
    void reportRefuses();
    void reportLeavesNoFileBehind_data();
    void reportLeavesNoFileBehind();

private:
    // A run of the server as far as the history sees it; destroying it without
    // endRun() is an unclean stop.
    std::unique_ptr<TicketHistory> startRun(std::optional<DayQueues> *restored = nullptr,
                                            bool newDay = false);
    // The events in the file, one "kind ticket issue-of" line each, where issue-of is the
    // position (1, 2, ...) of the issued event the record links to, "-" for none.
    QStringList links();
    // Path of the history in the current test's folder; init() gives every test a new one.
    QString file() const { return dir->filePath("history.sqlite"); }
    // 400 tickets, one a second from 9:00, and an orderly stop.
    void recordManyTickets();
    // Overwrites the page of the file that holds the event stamped at this time.
    void damagePageHolding(const QByteArray &at);
    QStringList logLines() const;

    // A new folder for each test. It outlives the runs started in it, which is how one run finds
    // what the run before it left.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<ServerSettings> settings;
    // Stands in for the message boxes and keeps the errors that would have been shown, so a test
    // can check that none was.
    ScriptedPrompts prompts;
    std::unique_ptr<CommLog> log;
    // The time every run from startRun() sees. It moves only when a test sets it, so stamps, dates
    // and file names come out the same each time.
    QDateTime now;
    // What the history gave the operator to read.
    QStringList notices;
};

// Qt Test calls this before every test and every data row, so no file, log line, notice or clock
// setting passes from one to the next.
void TestTicketHistory::init() {
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    settings = std::make_unique<ServerSettings>(dir->path());
    log = std::make_unique<CommLog>(*settings, prompts);
    prompts.errors.clear();
    notices.clear();
    now = QDateTime(QDate(2026, 3, 5), QTime(9, 0));
}

std::unique_ptr<TicketHistory> TestTicketHistory::startRun(std::optional<DayQueues> *restored,
                                                           bool newDay) {
    // Each run is a new object on the same folder. What it knows of earlier runs can only come
    // from the files there.
    auto history = std::make_unique<TicketHistory>(dir->path(), *log);
    // The clock and the notice connection must be in place before beginRun(): the restore already
    // depends on what day it is, and a damaged file is reported while the run begins.
    history->clock = [this] {
        return now;
    };
    connect(history.get(), &TicketHistory::notice, this,
            [this](const QString &text) { notices << text; });
    const std::optional<DayQueues> got = history->beginRun(newDay);
    // Written even when nothing was restored, so a variable used for several starts doesn't keep
    // the result of an earlier one.
    if (restored)
        *restored = got;
    return history;
}

// Reads the file over a connection of its own, so a test must have flushed or ended the run first.
QStringList TestTicketHistory::links() {
    QStringList lines;
    {
        QString error;
        QSqlDatabase db = historydatabase::open(file(), "links", true, error);
        // The subquery turns the raw issue id into a position by counting the issued events up to
        // it: a link to the second ticket issued gives 2, whatever its id is. An event without a
        // link compares with NULL, counts 0 and is shown as "-".
        QSqlQuery query("SELECT e.kind, e.ticket, (SELECT count(*) FROM events i WHERE i.kind = "
                        "'issued' AND i.id <= e.issue) FROM events e ORDER BY e.id",
                        db);
        while (query.next())
            lines << QString("%1 %2 %3")
                         .arg(query.value(0).toString(), query.value(1).toString(),
                              query.value(2).toInt() == 0 ? "-" : query.value(2).toString());
    }
    // The query and the handle have to be gone before the connection is closed, hence the inner
    // block.
    historydatabase::close("links");
    return lines;
}

// The log keeps its lines as bytes in the server's code page; they are decoded here so that
// Hungarian text can be compared as written.
QStringList TestTicketHistory::logLines() const {
    QStringList lines;
    for (const QByteArray &line : log->lines())
        lines << fromCodepage(line);
    return lines;
}

// Spreads the events over many pages of the file, so that one can be destroyed while others stay
// readable. Odd tickets go to queue 1 and even ones to queue 0. The clock is left at the last
// ticket's time, 09:06:40.
void TestTicketHistory::recordManyTickets() {
    auto run = startRun();
    for (int ticket = 1; ticket <= 400; ++ticket) {
        now = QDateTime(QDate(2026, 3, 5), QTime(9, 0)).addSecs(ticket);
        run->recordIssued(quint16(ticket), quint8(ticket % 2), 0, true);
    }
    run->endRun();
}

// Needs a file whose events are in the main database and not still in the write-ahead log, so it
// comes after an orderly stop.
void TestTicketHistory::damagePageHolding(const QByteArray &at) {
    QFile damaged(file());
    QVERIFY(damaged.open(QIODevice::ReadWrite));
    const QByteArray bytes = damaged.readAll();
    const qint64 offset = bytes.indexOf(at);
    // A stamp that isn't in the file gives -1; stopping here keeps the write below from hitting
    // the wrong place.
    QVERIFY2(offset > 0, at.constData());
    // Integer division rounds down to the start of the 4096-byte page: offset 9000 gives 2 × 4096
    // = 8192.
    damaged.seek(offset / 4096 * 4096);
    damaged.write(QByteArray(4096, '\x5a'));
}

// Each ticket takes another path before the stop, and the next start must work out from the events
// who still waits, whose call is still open and where the numbering stands.
void TestTicketHistory::restoresQueuesCallsAndNumbering() {
    {
        auto run = startRun();
        run->recordIssued(1, 0, 0, true);
        run->recordIssued(2, 1, 0, true);
        run->recordIssued(3, 0, 1, true);
        // Recorded as not sent, yet the ticket was given out and must come back in its queue.
        run->recordIssued(4, 0, 2, false);
        run->recordTaken(1, 0, 2);
        run->recordAnnounced(1, 0, true, 1);
        run->recordTaken(2, 1, 2);
        run->recordAnnounced(2, 1, true, 1);
        run->recordAnnounced(2, 1, true, 0); // ticket 2's call is over
        // A call by number that is deleted again leaves no open call behind, and 7 does not
        // disturb the numbering: the next ticket is still 5.
        run->recordCalled(7, 2, 3);
        run->recordDeleted(7, 2);
        run->recordRepeated(3, 5, 3); // a repeat arms a waiting ticket's call too
        // The failed announcement counts as made as well, so this call does not come back. Ticket
        // 3 was never taken, however, and stays in its queue.
        run->recordAnnounced(3, 5, false, 2);
        run->recordCalled(9, 6, 3); // not announced before the stop
    }                               // killed

    // Ten minutes later on the same day, so the day's state still applies.
    now = now.addSecs(600);
    std::optional<DayQueues> restored;
    auto next = startRun(&restored);
    QVERIFY(restored.has_value());
    QVERIFY(!next->lastStopOrderly());
    // Ticket 1 was taken; 3 and 4 were not, and they keep the order in which they were issued.
    QCOMPARE(restored->waiting[0], (QList<quint16>{3, 4}));
    QCOMPARE(restored->waiting[1], QList<quint16>{});
    QCOMPARE(restored->waitingCount(), 2);
    // The calls of tickets 1 and 3 were announced before the stop: their repeats are
    // not made after it. Ticket 9's first call still is.
    QCOMPARE(restored->calls.size(), 1);
    QCOMPARE(restored->calls[0].ticket, quint16(9));
    QCOMPARE(restored->calls[0].counter, quint8(6));
    QCOMPARE(restored->calls[0].remaining, quint8(3));
    // One past the highest ticket issued, 4, and not past the numbers that were only called, 7 and
    // 9.
    QCOMPARE(restored->ticketcounter, quint16(5));
    // One past the ticket announced last, number 3.
    QCOMPARE(restored->callpos, quint16(4));
    QVERIFY(log->lines().isEmpty());
}

// The day is kept twice, in the history file and in the day state beside it. Both must give back
// the same queues.
void TestTicketHistory::routedCustomersComeBackFromEitherStore_data() {
    QTest::addColumn<bool>("withoutFile");
    QTest::newRow("from the history file") << false;
    QTest::newRow("from the day state alone") << true;
}

// Covers customers who are not in the queue they drew their ticket for: one is sent on to another
// service, one is called by number out of a queue.
void TestTicketHistory::routedCustomersComeBackFromEitherStore() {
    QFETCH(bool, withoutFile);
    {
        auto run = startRun();
        run->recordIssued(1, 0, 0, true);
        run->recordIssued(2, 1, 0, true);
        run->recordIssued(3, 1, 1, true);
        run->recordIssued(4, 1, 2, true);
        run->recordTaken(2, 0, 2, 1); // counter 1 serves service 2 too
        run->recordAnnounced(2, 0, true, 1);
        run->recordTransferred(2, 0, 5); // sent on to service 6
        run->recordCalled(4, 3, 2, 1);   // called by number out of service 2's queue
        // Makes sure that the events are in the file before the run is dropped, so the two rows
        // differ only in what is removed afterwards.
        QVERIFY(run->flush(5000));
    } // killed
    // The write-ahead log and the shared-memory file go too: together the three are the database.
    // Either of the last two may not exist, so the result of the removal isn't checked.
    if (withoutFile)
        for (const char *name : {"history.sqlite", "history.sqlite-wal", "history.sqlite-shm"})
            QFile::remove(dir->filePath(name));
    now = now.addSecs(60);
    std::optional<DayQueues> restored;
    auto next = startRun(&restored);
    QVERIFY(restored.has_value());
    // The transfer moved ticket 2 from queue 1 to queue 5, and the call took ticket 4 out of queue
    // 1, which leaves ticket 3 alone there.
    QCOMPARE(restored->waiting[0], QList<quint16>{1});
    QCOMPARE(restored->waiting[1], QList<quint16>{3});
    QCOMPARE(restored->waiting[5], QList<quint16>{2});
    // Ticket 2's call ended when it was sent on, although an announcement was left to make.
    QCOMPARE(restored->calls.size(), 1);
    QCOMPARE(restored->calls[0].ticket, quint16(4));
    QCOMPARE(restored->calls[0].takenFrom, quint8(1)); // deleted in time, it waits again
    // All four tickets of the day come back, the called one included: events recorded from now on
    // need them to link to.
    QCOMPARE(restored->issued.size(), 4);
    next->endRun();
    // Holds without the old file as well: the events that only the day state had are written into
    // the new file, and the transfer still links to the second ticket issued.
    QVERIFY(links().contains("transferred 2 2"));
}

// The kind column of the earlier format has a CHECK that does not list 'transferred', so a
// transfer could not be inserted until the table is converted. The start must do that and still
// restore the ticket already in the file.
void TestTicketHistory::aFileOfTheEarlierFormatTakesTransfers() {
    {
        // The events table as the earlier format made it, with one issued event.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "earlier");
        db.setDatabaseName(file());
        QVERIFY(db.open());
        QSqlQuery query(db);
        for (const char *statement :
             {"CREATE TABLE runs (id INTEGER PRIMARY KEY, base INTEGER NOT NULL, started TEXT "
              "NOT NULL, ended TEXT)",
              "CREATE TABLE events (id INTEGER PRIMARY KEY, run INTEGER NOT NULL REFERENCES "
              "runs(id), day TEXT NOT NULL, at TEXT NOT NULL, ms INTEGER NOT NULL, kind TEXT NOT "
              "NULL CHECK (kind IN ('issued', 'taken', 'called', 'repeated', 'announced', "
              "'deleted', 'newday')), ticket INTEGER NOT NULL, queue INTEGER, counter INTEGER, "
              "ahead INTEGER, sent INTEGER, remaining INTEGER, issue INTEGER REFERENCES "
              "events(id), origin TEXT NOT NULL, seq INTEGER NOT NULL)",
              "CREATE UNIQUE INDEX events_by_identity ON events (seq, origin)",
              "CREATE TABLE file_identity (identity TEXT NOT NULL)",
              "INSERT INTO file_identity VALUES ('5d0c2a5e-8a7b-4f0e-9d43-0c7f3c1e9a21')",
              "INSERT INTO runs VALUES (1, 1, '2026-03-05 08:59:00', NULL)",
              "INSERT INTO events VALUES (1, 1, '2026-03-05', '2026-03-05 08:59:30', "
              "1772697570000, 'issued', 7, 2, NULL, 0, 1, NULL, 1, "
              "'0b1f7c56-2d2c-4e83-a4c7-6f1f7b8d9e10', 5)",
              "PRAGMA user_version = 2"})
            QVERIFY2(query.exec(statement), qPrintable(query.lastError().text()));
    }
    // Allowed only now that the block has ended and no handle or query uses the connection.
    QSqlDatabase::removeDatabase("earlier");
    now = QDateTime(QDate(2026, 3, 5), QTime(9, 0));
    std::optional<DayQueues> restored;
    auto run = startRun(&restored);
    QVERIFY(restored.has_value());
    // The run in the file has no end, so it counts as an unclean stop, and ticket 7 waits in queue
    // 2 as before.
    QCOMPARE(restored->waiting[2], QList<quint16>{7});
    run->recordTransferred(7, 2, 4);
    run->endRun();
    QStringList kinds;
    {
        QString error;
        QSqlDatabase db = historydatabase::open(file(), "kinds", true, error);
        QVERIFY2(db.isOpen(), qPrintable(error));
        // The file has been brought to the current format in place.
        QCOMPARE(historydatabase::formatOf(db), historydatabase::schemaVersion);
        QSqlQuery query("SELECT kind, seq FROM events ORDER BY seq", db);
        while (query.next())
            kinds << query.value(0).toString() + ' ' + query.value(1).toString();
    }
    historydatabase::close("kinds");
    // The earlier event keeps its identity; the transfer follows it.
    QCOMPARE(kinds, (QStringList{"issued 5", "transferred 6"}));
}

// The third start has to put the day together from two runs: tickets from both, and a take in the
// second of a ticket issued in the first.
void TestTicketHistory::restoresAcrossAChainOfStops() {
    {
        auto first = startRun();
        first->recordIssued(1, 3, 0, true);
        first->recordIssued(2, 3, 1, true);
    }
    {
        std::optional<DayQueues> restored;
        auto second = startRun(&restored);
        // Nothing passes between the runs in memory, so what the second run knows of ticket 1
        // comes from the files.
        QVERIFY(restored.has_value());
        // Ticket 1, issued before the first stop, is taken in the second run.
        second->recordTaken(1, 3, 2);
        second->recordIssued(3, 3, 1, true);
        second->endRun();
    }
    std::optional<DayQueues> restored;
    auto third = startRun(&restored);
    QVERIFY(restored.has_value());
    // Only the stop just before counts; the unclean one at the start of the chain no longer
    // matters.
    QVERIFY(third->lastStopOrderly());
    QCOMPARE(restored->waiting[3], (QList<quint16>{2, 3}));
    QCOMPARE(restored->ticketcounter, quint16(4));
    // Ticket 1 was taken but never announced, so its call is still due after two stops.
    QCOMPARE(restored->calls.size(), 1);
    QCOMPARE(restored->calls[0].ticket, quint16(1));
    QVERIFY(third->flush(5000));
    // The take links to the first ticket although another run recorded that ticket's issue, and
    // each event is there once.
    QCOMPARE(links(), (QStringList{"issued 1 1", "issued 2 2", "taken 1 1", "issued 3 3"}));
}

// The date decides, not the manner of the stop: the same day comes back after either kind, the
// next day starts empty after either, and a new day asked for wins over both.
void TestTicketHistory::whatTheNextStartRestores_data() {
    QTest::addColumn<bool>("orderlyStop");
    QTest::addColumn<int>("daysLater");
    QTest::addColumn<bool>("newDay");
    QTest::addColumn<bool>("restores");
    QTest::newRow("unclean stop, same day") << false << 0 << false << true;
    QTest::newRow("orderly stop, same day") << true << 0 << false << true;
    QTest::newRow("unclean stop, next day") << false << 1 << false << false;
    QTest::newRow("orderly stop, next day") << true << 1 << false << false;
    QTest::newRow("new day started on purpose") << true << 0 << true << false;
}

// Makes three starts. The first leaves one ticket, the second is the one the row describes, and
// the third shows that the second's outcome lasts.
void TestTicketHistory::whatTheNextStartRestores() {
    QFETCH(bool, orderlyStop);
    QFETCH(int, daysLater);
    QFETCH(bool, newDay);
    QFETCH(bool, restores);
    {
        auto run = startRun();
        run->recordIssued(1, 0, 0, true);
        if (orderlyStop)
            run->endRun();
    }
    // The extra hour shows that time passing within a day changes nothing.
    now = now.addDays(daysLater).addSecs(3600);
    std::optional<DayQueues> restored;
    {
        auto next = startRun(&restored, newDay);
        QCOMPARE(restored.has_value(), restores);
        // Numbers the ticket as the server would: 2 with one ahead of it if the day was restored,
        // 1 at the head of the queue if not.
        next->recordIssued(restores ? 2 : 1, 0, restores ? 1 : 0, true);
    }
    // A day started on purpose stays new for the starts after it.
    auto third = startRun(&restored);
    QVERIFY(restored.has_value());
    // The third start does not ask for a new day, yet ticket 1 of the emptied day must not return
    // beside the new ticket 1.
    QCOMPARE(restored->waiting[0], restores ? (QList<quint16>{1, 2}) : QList<quint16>{1});
}

// Two different limits are at work: tickets 1 and 2 drop out because of their date, tickets 3 and
// 4 because of the new day begun in the morning. All of it happens within one run, so the start of
// a run can't serve as the limit.
void TestTicketHistory::aRunAcrossMidnightRestoresOnlyTodaysTickets() {
    now = QDateTime(QDate(2026, 3, 4), QTime(23, 58));
    {
        auto run = startRun();
        run->recordIssued(1, 0, 0, true);
        run->recordIssued(2, 0, 1, true);
        now = QDateTime(QDate(2026, 3, 5), QTime(0, 1));
        run->recordIssued(3, 1, 0, true);
        run->recordIssued(4, 1, 1, true);
        run->recordTaken(3, 1, 2);
        // The operator starts a new day in the morning, in the same run.
        now = QDateTime(QDate(2026, 3, 5), QTime(7, 30));
        run->startNewDay();
        // The number 1 is used a second time in this run. Only this ticket, in queue 2, may come
        // back.
        run->recordIssued(1, 2, 0, true);
    } // killed
    now = QDateTime(QDate(2026, 3, 5), QTime(8, 0));
    std::optional<DayQueues> restored;
    auto next = startRun(&restored);
    QVERIFY(restored.has_value());
    QCOMPARE(restored->waitingCount(), 1);
    QCOMPARE(restored->waiting[2], QList<quint16>{1});
    // Ticket 3 was taken and not announced, which would normally bring its call back; the new day
    // cancelled it.
    QCOMPARE(restored->calls.size(), 0);
    // Follows the ticket 1 issued after the new day, not ticket 4 issued before it.
    QCOMPARE(restored->ticketcounter, quint16(2));
}

// Ticket numbers have three digits and begin again at 1, so the highest number of the day can't
// tell which comes next. The test starts at 998, since the history records the numbers it is
// given.
void TestTicketHistory::numberingGoesOnAfterTheWrapFrom999() {
    {
        auto run = startRun();
        run->recordIssued(998, 0, 0, true);
        run->recordIssued(999, 0, 1, true);
        run->recordTaken(998, 0, 1);
        run->recordAnnounced(998, 0, true, 0);
        run->recordAnnounced(999, 0, true, 0);
    }
    std::optional<DayQueues> restored;
    auto next = startRun(&restored);
    QVERIFY(restored.has_value());
    // The two wrap differently: the next ticket after 999 is 1, while the position after the
    // announced 999 is 0.
    QCOMPARE(restored->ticketcounter, quint16(1));
    QCOMPARE(restored->callpos, quint16(0));
    // Ticket 999 was announced without being taken, so it still waits.
    QCOMPARE(restored->waiting[0], QList<quint16>{999});
}

// A number alone does not identify a ticket once the numbering has wrapped, so every event must
// link to the issue it belongs to, also when that issue was recorded by the run before.
void TestTicketHistory::eventsLinkToTheirOwnTicketAfterNumbersRepeat() {
    {
        auto run = startRun();
        run->recordIssued(5, 0, 0, true);
        run->recordTaken(5, 0, 1);
        run->recordAnnounced(5, 0, true, 0);
        // The numbers came round: a second ticket 5 waits in another queue.
        run->recordIssued(5, 1, 0, true);
        run->recordIssued(6, 1, 1, true);
        // The first ticket 5 is done with; the call has to link to the one that waits now.
        run->recordCalled(5, 3, 1);
    } // killed: the second ticket 5 and ticket 6 come back with their identities
    auto next = startRun();
    next->recordTaken(5, 1, 1);
    next->recordRepeated(5, 1, 1);
    next->recordTaken(6, 1, 1);
    next->recordDeleted(6, 1);
    QVERIFY(next->flush(5000));
    // The last figure is the ticket's place among those issued. The second ticket 5 is number 2
    // and ticket 6 number 3, before the stop and after it.
    QCOMPARE(links(),
             (QStringList{"issued 5 1", "taken 5 1", "announced 5 1", "issued 5 2", "issued 6 3",
                          "called 5 2", "taken 5 2", "repeated 5 2", "taken 6 3", "deleted 6 3"}));
}

// Looks at the file with a second connection while the run still has it open, as a report does
// while the server works.
void TestTicketHistory::createsVersionedSchemaInWalMode() {
    auto run = startRun();
    QCOMPARE(run->path(), QDir(dir->path()).filePath("history.sqlite"));
    QVERIFY(run->flush(5000));
    QString error;
    {
        QSqlDatabase db = historydatabase::open(run->path(), "check", true, error);
        QVERIFY2(db.isOpen(), qPrintable(error));
        QSqlQuery query(db);
        QVERIFY(query.exec("PRAGMA user_version") && query.next());
        QCOMPARE(query.value(0).toInt(), historydatabase::schemaVersion);
        QVERIFY(query.exec("PRAGMA journal_mode") && query.next());
        // In write-ahead mode readers and the writer do not block each other, so a report can be
        // read while tickets are being recorded.
        QCOMPARE(query.value(0).toString(), QString("wal"));
        // A random identity, given when the file was made.
        QCOMPARE(historydatabase::identityOf(db).size(), 36);
    }
    historydatabase::close("check");
}

// The events are recorded while another connection holds the write lock. They have to wait, and
// then reach the file complete and in order. The operator reads two lines about it, one when it
// begins and one when it is over.
void TestTicketHistory::aLockedFileLosesNothingAndIsReportedOnceEachWay() {
    auto run = startRun();
    run->recordIssued(1, 0, 0, true);
    QVERIFY(run->flush(5000));
    QString error;
    {
        // A clean-up holds the write lock longer than the writer's busy time-out.
        QSqlDatabase db = historydatabase::open(file(), "locker", false, error);
        QVERIFY2(db.isOpen(), qPrintable(error));
        QSqlQuery lock(db);
        // IMMEDIATE takes the write lock at once; a plain BEGIN would take it only with the first
        // write and hold nobody up.
        QVERIFY(lock.exec("BEGIN IMMEDIATE"));
        // These three events are the ones the closing log line counts.
        run->recordIssued(2, 0, 1, true);
        run->recordTaken(1, 0, 2);
        run->recordDeleted(1, 0);
        QTRY_VERIFY_WITH_TIMEOUT(logLines().size() == 1, 5000);
        QVERIFY2(logLines().first().startsWith("JEGYTÖRTÉNET: nem írható: " + file()),
                 qPrintable(logLines().first()));
        // Leaves time for further failed attempts, which must not add lines of their own to the
        // log.
        QTest::qWait(1500);
        QCOMPARE(logLines().size(), 1);
        QVERIFY(lock.exec("COMMIT"));
    }
    historydatabase::close("locker");
    // Returns true once the waiting events are in the file, now that the lock is gone.
    QVERIFY(run->flush(10000));
    // The end is reported once the disk has taken every write for a while.
    QTRY_COMPARE_WITH_TIMEOUT(logLines().size(), 2, HistoryWriter::quietAfterFailureMs + 5000);
    QCOMPARE(logLines().last(),
             "JEGYTÖRTÉNET: " + file() + " újra írható; a várakozó 3 esemény beírva");
    run->endRun();
    // Written in the order they were recorded, each once and linked to its own ticket, in spite of
    // the failed attempts.
    QCOMPARE(links(), (QStringList{"issued 1 1", "issued 2 2", "taken 1 1", "deleted 1 1"}));
}

void TestTicketHistory::unusableFileIsReportedAndCallingGoesOn() {
    // A folder where the file should be: SQLite cannot open it.
    QVERIFY(QDir(dir->path()).mkdir("history.sqlite"));
    std::optional<DayQueues> restored;
    auto run = startRun(&restored);
    QVERIFY(!restored.has_value());
    // Recording returns as usual although nothing can be written; calling customers must not
    // depend on the disk.
    for (quint16 ticket = 1; ticket <= 5; ++ticket)
        run->recordIssued(ticket, 0, ticket - 1, true);
    run->endRun();
    const QStringList lines = logLines();
    // One line for the failed reading, one for the failed writing and one at the end of the run,
    // however many events were affected.
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines[0].startsWith("JEGYTÖRTÉNET: nem olvasható: " + file()), qPrintable(lines[0]));
    QVERIFY2(lines[1].startsWith("JEGYTÖRTÉNET: nem írható: " + file()), qPrintable(lines[1]));
    // Two more than the five tickets; those come from beginning and ending the run.
    QCOMPARE(lines[2], "JEGYTÖRTÉNET: 7 eseményt nem sikerült beírni ide: " + file() +
                           "; a napi állapot megőrzi őket, és a következő indítás beírja őket a "
                           "fájlba");
}

// The unusable periods are made by giving the file a format number that the server does not know,
// so it leaves the file alone.
void TestTicketHistory::earlierDaysOnlyTheDayStateKeptReachTheFile_data() {
    QTest::addColumn<QString>("between");
    QTest::addColumn<bool>("filed");
    // Unreadable for a day and a night: the next morning's start can't write the day's
    // events, the one after can.
    QTest::newRow("a newer format for a night and a day") << "newer" << true;
    // Unwritable while one run goes on past midnight: the day before stays in the day
    // state beside the new day.
    QTest::newRow("a newer format while the office runs past midnight") << "midnight" << true;
    // The operator's way of clearing the history: the next start begins it anew.
    QTest::newRow("the history deleted overnight") << "deleted" << false;
}

// Each row issues a ticket 1 on each of two days and then looks at how many of them the file holds
// once it can be used again.
void TestTicketHistory::earlierDaysOnlyTheDayStateKeptReachTheFile() {
    QFETCH(QString, between);
    QFETCH(bool, filed);
    // Creates the file in the current format, with nothing issued yet.
    startRun()->endRun();
    if (between != "deleted")
        QVERIFY(setHistoryFormat(file(), 99));
    if (between == "midnight") {
        auto run = startRun();
        run->recordIssued(1, 0, 0, true);
        // The same run sees the date change, so the next ticket 1 belongs to the second day and
        // must not push the first day's out of the day state.
        now = now.addDays(1);
        run->recordIssued(1, 0, 0, true);
    } else {
        // The run is a temporary and is destroyed at the end of the statement without endRun(), so
        // this is an unclean stop.
        startRun()->recordIssued(1, 0, 0, true);
        now = now.addDays(1);
        if (between == "deleted")
            QVERIFY(QFile::remove(file()));
        startRun()->recordIssued(1, 0, 0, true);
    }
    if (between != "deleted")
        QVERIFY(setHistoryFormat(file(), historydatabase::schemaVersion));
    // A third day: the tickets still to be written belong to days that are over and are not
    // restored to any queue.
    now = now.addDays(1);
    startRun()->endRun();
    // The first day's ticket, and the second's, each once.
    QCOMPARE(links().filter("issued 1 ").size(), filed ? 2 : 1);
    // And the next start finds nothing more to write.
    startRun()->endRun();
    QCOMPARE(links().filter("issued 1 ").size(), filed ? 2 : 1);
}

// Every event keeps two times: the clock's reading, which may go backwards, and ms, from which
// waits are counted and which may not.
void TestTicketHistory::aClockSetBackNeverMakesAWaitNegative() {
    now = QDateTime(QDate(2026, 3, 5), QTime(10, 0));
    auto run = startRun();
    run->recordIssued(1, 0, 0, true);
    // One hour back, to 09:00. The take and the announcement are both recorded before the clock
    // has caught up with the issue at 10:00.
    now = now.addSecs(-3600);
    run->recordTaken(1, 0, 1);
    run->recordAnnounced(1, 0, true, 0);
    // 09:00 plus 3700 s is 10:01:40, past the latest event, so from here on ms follows the clock
    // again.
    now = now.addSecs(3700);
    run->recordIssued(2, 0, 0, true);
    QVERIFY(run->flush(5000));
    // Two events were recorded during the setback, but it is reported only once.
    QCOMPARE(logLines(),
             QStringList{"JEGYTÖRTÉNET: az óra 3600 másodpercet visszaugrott (ebben a futásban 1. "
                         "alkalommal); a várakozási idők a legutóbbi eseménytől számítanak, "
                         "amíg az óra utol nem éri"});
    {
        QString error;
        QSqlDatabase db = historydatabase::open(file(), "waits", true, error);
        // Shows ms as the distance from the first event: 0 while the clock is behind, then 100000
        // ms for the 100 s from 10:00:00 to 10:01:40. The time beside it stays what the clock
        // showed.
        QSqlQuery query("SELECT kind, at, ms - (SELECT ms FROM events WHERE id = 1) FROM events "
                        "ORDER BY id",
                        db);
        QStringList rows;
        while (query.next())
            rows << query.value(0).toString() + ' ' + query.value(1).toString().mid(11, 5) + ' ' +
                        query.value(2).toString();
        QCOMPARE(rows, (QStringList{"issued 10:00 0", "taken 09:00 0", "announced 09:00 0",
                                    "issued 10:01 100000"}));
    }
    historydatabase::close("waits");
}

// A start on a damaged file has three things to do: keep the old file under another name, carry
// over what can still be read, and fill the gaps from the day state. The calling goes on
// meanwhile.
void TestTicketHistory::damagedFileIsMovedAsideAndWhatCanBeReadIsKept() {
    recordManyTickets();
    // Opens, reads and closes in one step, so that no connection of the test is left on the file
    // when the run moves it.
    const auto identity = [this](const QString &path) {
        QString error;
        QString found;
        {
            const QSqlDatabase db = historydatabase::open(path, "identity", true, error);
            found = historydatabase::identityOf(db);
        }
        historydatabase::close("identity");
        return found;
    };
    const QString damagedIdentity = identity(file());
    QVERIFY(!damagedIdentity.isEmpty());
    // The time of ticket 200, 200 s after nine, in the middle of the events. The other tickets on
    // the same page are lost with it.
    damagePageHolding("2026-03-05 09:03:20");

    // recordManyTickets() left the clock at 09:06:40; a minute later is the 09:07:40 in the name
    // of the file moved aside.
    now = now.addSecs(60);
    std::optional<DayQueues> restored;
    auto run = startRun(&restored);
    const QString aside = file() + ".damaged-20260305-090740";
    QVERIFY(QFile::exists(aside));
    // Said without a box: the calling does not wait for the operator.
    QVERIFY(prompts.errors.isEmpty());
    QCOMPARE(notices.size(), 1);
    QVERIFY2(notices.first().contains(aside), qPrintable(notices.first()));
    QVERIFY2(logLines().value(0).startsWith("JEGYTÖRTÉNET: " + file() + " sérült volt ("),
             qPrintable(logLines().value(0)));
    // The tickets that could be read are in a new file that passes the check; the day
    // state gives back those the damage took, and they are written into the new file.
    QVERIFY(restored.has_value());
    // All 400 tickets wait again, those from the destroyed page included, because the day state
    // still had them.
    QCOMPARE(restored->waitingCount(), 400);
    QCOMPARE(restored->ticketcounter, quint16(401));
    QVERIFY2(logLines().value(1).startsWith("JEGYTÖRTÉNET: ") &&
                 logLines().value(1).contains("eseménye csak a napi állapotban volt meg"),
             qPrintable(logLines().value(1)));
    // The new file must take further events, not just hold the old ones.
    run->recordIssued(401, 0, 0, true);
    run->endRun();
    // The salvaged file is another file: it has an identity of its own.
    const QString salvagedIdentity = identity(file());
    QVERIFY(!salvagedIdentity.isEmpty());
    QVERIFY(salvagedIdentity != damagedIdentity);
    QString output;
    QTextStream out(&output);
    QTextStream err(stderr);
    QCOMPARE(runHistoryReport(dir->path(), "2026-03-05", true, out, err), 0);
    out.flush();
    // The report counts services from one: ticket 1 went to queue 1, which is service 2, and
    // ticket 401 to queue 0, which is service 1.
    QVERIFY(output.contains(",issued,1,2,"));
    QVERIFY(output.contains(",issued,401,1,"));
}

void TestTicketHistory::reportRefuses_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");
    // Derived from the current format, so the number stays unknown when the format moves on.
    QTest::newRow("unknown format")
        << "format"
        << QStringLiteral("unknown history format %1").arg(historydatabase::schemaVersion + 1);
    QTest::newRow("damaged page") << "damage"
                                  << "is damaged (";
}

// Unlike the server's start, the report neither repairs nor moves anything: it names the fault,
// returns 1 and prints no figures, as part of a day could be taken for the whole.
void TestTicketHistory::reportRefuses() {
    QFETCH(QString, fault);
    QFETCH(QString, message);
    recordManyTickets();
    if (fault == "format") {
        QVERIFY(setHistoryFormat(file(), historydatabase::schemaVersion + 1));
    } else {
        damagePageHolding("2026-03-05 09:03:20");
    }
    QString output;
    QString errors;
    QTextStream out(&output);
    QTextStream err(&errors);
    QCOMPARE(runHistoryReport(dir->path(), "2026-03-05", false, out, err), 1);
    err.flush();
    QVERIFY2(errors.contains(message), qPrintable(errors));
    QVERIFY(output.isEmpty());
}

void TestTicketHistory::reportLeavesNoFileBehind_data() {
    QTest::addColumn<bool>("killed");
    QTest::newRow("after an orderly stop") << false;
    // A killed server leaves its log; its shared-memory file may be gone (a clean-up, a
    // reboot that empties it).
    QTest::newRow("log of a killed server, no shared memory") << true;
}

// SQLite normally creates files beside a database in write-ahead mode as soon as it is read. The
// report may be run on a folder that someone else looks after, so the list of files must be the
// same before and after.
void TestTicketHistory::reportLeavesNoFileBehind() {
    QFETCH(bool, killed);
    QTemporaryDir left;
    QString folder = dir->path();
    {
        auto run = startRun();
        run->recordIssued(1, 0, 0, true);
        // Puts the event on disk, in the database or its log, before the files are copied.
        QVERIFY(run->flush(5000));
        if (killed) {
            folder = left.path();
            // Copied while the run is still open, which gives the state a killed server leaves.
            // The shared-memory file is left out on purpose.
            for (const QString suffix : {"", "-wal"})
                QVERIFY(QFile::copy(file() + suffix,
                                    left.filePath(QStringLiteral("history.sqlite") + suffix)));
        }
        // Closes the original in order. The copy, if there is one, keeps its unfinished log, and
        // folder already points to it.
        run->endRun();
    }
    const QStringList before = QDir(folder).entryList(QDir::Files);
    QString output;
    QTextStream out(&output);
    QTextStream err(stderr);
    QCOMPARE(runHistoryReport(folder, "2026-03-05", true, out, err), 0);
    out.flush();
    // The ticket must be found even if it stands only in the write-ahead log, so leaving that log
    // unread would not pass.
    QVERIFY2(output.contains(",issued,1,1,"), qPrintable(output));
    QCOMPARE(QDir(folder).entryList(QDir::Files), before);
}

QTEST_GUILESS_MAIN(TestTicketHistory)
#include "tst_tickethistory.moc"
