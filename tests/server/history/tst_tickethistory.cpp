#include "server/core/commlog.h"
#include "server/core/serversettings.h"
#include "server/history/historydatabase.h"
#include "server/history/tickethistory.h"
#include "support/scriptedprompts.h"

#include <memory>
#include <QDir>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

// The ticket history on a real SQLite file: what one run records, and what the next run
// gets back after an unclean stop.
class TestTicketHistory : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void restoresQueuesCallsAndNumberingAfterUncleanStop();
    void restoresAcrossAChainOfUncleanStops();
    void startsEmpty_data();
    void startsEmpty();
    void numberingGoesOnAfterTheWrapFrom999();
    void createsVersionedSchemaInWalMode();
    void unusableDatabaseIsReportedOnceAndCallingGoesOn();
    void failedWritesAreReportedOnce();

private:
    // A run of the server as far as the history sees it; destroying it without
    // endRun() is an unclean stop.
    std::unique_ptr<TicketHistory> startRun(std::optional<RestoredQueues> *restored = nullptr);

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<ServerSettings> settings;
    ScriptedPrompts prompts;
    std::unique_ptr<CommLog> log;
    QDateTime now;
};

void TestTicketHistory::init() {
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    settings = std::make_unique<ServerSettings>(dir->path());
    log = std::make_unique<CommLog>(*settings, prompts);
    now = QDateTime(QDate(2026, 3, 5), QTime(9, 0));
}

std::unique_ptr<TicketHistory>
TestTicketHistory::startRun(std::optional<RestoredQueues> *restored) {
    auto history = std::make_unique<TicketHistory>(dir->path(), *log);
    history->clock = [this] {
        return now;
    };
    const std::optional<RestoredQueues> got = history->beginRun();
    if (restored)
        *restored = got;
    return history;
}

void TestTicketHistory::restoresQueuesCallsAndNumberingAfterUncleanStop() {
    {
        auto run = startRun();
        run->recordIssued(1, 0, 0, true);
        run->recordIssued(2, 1, 0, true);
        run->recordIssued(3, 0, 1, true);
        run->recordIssued(4, 0, 2, false);
        run->recordTaken(1, 0, 2);
        run->recordAnnounced(1, 0, true, 1);
        run->recordTaken(2, 1, 2);
        run->recordAnnounced(2, 1, true, 1);
        run->recordAnnounced(2, 1, true, 0); // ticket 2's call is over
        run->recordCalled(7, 2, 3);
        run->recordDeleted(7, 2);
        run->recordRepeated(3, 5, 3); // a repeat arms a waiting ticket's call too
        run->recordAnnounced(3, 5, false, 2);
    } // killed

    now = now.addSecs(600);
    std::optional<RestoredQueues> restored;
    auto next = startRun(&restored);
    QVERIFY(restored.has_value());
    QCOMPARE(restored->waiting[0], (QList<quint16>{3, 4}));
    QCOMPARE(restored->waiting[1], QList<quint16>{});
    QCOMPARE(restored->waitingCount(), 2);
    QCOMPARE(restored->calls.size(), 2);
    QCOMPARE(restored->calls[0].ticket, quint16(1));
    QCOMPARE(restored->calls[0].counter, quint8(0));
    QCOMPARE(restored->calls[0].remaining, quint8(1));
    QCOMPARE(restored->calls[1].ticket, quint16(3));
    QCOMPARE(restored->calls[1].counter, quint8(5));
    QCOMPARE(restored->calls[1].remaining, quint8(2));
    QCOMPARE(restored->ticketcounter, quint16(5));
    QCOMPARE(restored->callpos, quint16(4));
    QVERIFY(log->lines().isEmpty());
}

void TestTicketHistory::restoresAcrossAChainOfUncleanStops() {
    {
        auto first = startRun();
        first->recordIssued(1, 3, 0, true);
        first->recordIssued(2, 3, 1, true);
    }
    {
        std::optional<RestoredQueues> restored;
        auto second = startRun(&restored);
        QVERIFY(restored.has_value());
        // Ticket 1, issued before the first stop, is taken in the second run.
        second->recordTaken(1, 3, 2);
        second->recordIssued(3, 3, 1, true);
    }
    std::optional<RestoredQueues> restored;
    auto third = startRun(&restored);
    QVERIFY(restored.has_value());
    QCOMPARE(restored->waiting[3], (QList<quint16>{2, 3}));
    QCOMPARE(restored->ticketcounter, quint16(4));
    QCOMPARE(restored->calls.size(), 1);
    QCOMPARE(restored->calls[0].ticket, quint16(1));

    // An orderly stop ends the chain: the next start is a fresh one.
    third->endRun();
    third.reset();
    auto fourth = startRun(&restored);
    QVERIFY(!restored.has_value());
}

void TestTicketHistory::startsEmpty_data() {
    QTest::addColumn<bool>("cleanStop");
    QTest::addColumn<int>("daysLater");
    QTest::addColumn<bool>("restores");
    QTest::newRow("unclean stop, same day") << false << 0 << true;
    QTest::newRow("orderly stop, same day") << true << 0 << false;
    QTest::newRow("unclean stop, next day") << false << 1 << false;
}

void TestTicketHistory::startsEmpty() {
    QFETCH(bool, cleanStop);
    QFETCH(int, daysLater);
    QFETCH(bool, restores);
    {
        auto run = startRun();
        run->recordIssued(1, 0, 0, true);
        if (cleanStop)
            run->endRun();
    }
    now = now.addDays(daysLater).addSecs(3600);
    std::optional<RestoredQueues> restored;
    auto next = startRun(&restored);
    QCOMPARE(restored.has_value(), restores);
}

void TestTicketHistory::numberingGoesOnAfterTheWrapFrom999() {
    {
        auto run = startRun();
        run->recordIssued(998, 0, 0, true);
        run->recordIssued(999, 0, 1, true);
        run->recordTaken(998, 0, 1);
        run->recordAnnounced(998, 0, true, 0);
        run->recordAnnounced(999, 0, true, 0);
    }
    std::optional<RestoredQueues> restored;
    auto next = startRun(&restored);
    QVERIFY(restored.has_value());
    QCOMPARE(restored->ticketcounter, quint16(1));
    QCOMPARE(restored->callpos, quint16(0));
    QCOMPARE(restored->waiting[0], QList<quint16>{999});
}

void TestTicketHistory::createsVersionedSchemaInWalMode() {
    auto run = startRun();
    QVERIFY(run->isOpen());
    QCOMPARE(run->path(), QDir(dir->path()).filePath("history.sqlite"));
    QString error;
    {
        QSqlDatabase db = historydatabase::open(run->path(), "check", true, error);
        QVERIFY2(db.isOpen(), qPrintable(error));
        QSqlQuery query(db);
        QVERIFY(query.exec("PRAGMA user_version") && query.next());
        QCOMPARE(query.value(0).toInt(), historydatabase::schemaVersion);
        QVERIFY(query.exec("PRAGMA journal_mode") && query.next());
        QCOMPARE(query.value(0).toString(), QString("wal"));
    }
    historydatabase::close("check");
}

void TestTicketHistory::unusableDatabaseIsReportedOnceAndCallingGoesOn() {
    // A folder where the file should be: SQLite cannot open it.
    QVERIFY(QDir(dir->path()).mkdir("history.sqlite"));
    std::optional<RestoredQueues> restored;
    auto run = startRun(&restored);
    QVERIFY(!restored.has_value());
    QVERIFY(!run->isOpen());
    run->recordIssued(1, 0, 0, true);
    run->recordTaken(1, 0, 2);
    run->endRun();
    QCOMPARE(log->lines().size(), 1);
    QVERIFY2(log->lines().first().startsWith("HISTORY: cannot open " +
                                             QDir(dir->path()).filePath("history.sqlite").toUtf8()),
             log->lines().first().constData());
}

void TestTicketHistory::failedWritesAreReportedOnce() {
    auto run = startRun();
    run->recordIssued(1, 0, 0, true);
    QVERIFY(log->lines().isEmpty());
    // Another program damages the file under the running server.
    QString error;
    {
        QSqlDatabase db = historydatabase::open(run->path(), "damage", false, error);
        QVERIFY2(db.isOpen(), qPrintable(error));
        QVERIFY(QSqlQuery(db).exec("DROP TABLE events"));
    }
    historydatabase::close("damage");
    run->recordIssued(2, 0, 1, true);
    run->recordTaken(1, 0, 2);
    run->recordDeleted(1, 0);
    QCOMPARE(log->lines().size(), 1);
    QVERIFY2(log->lines().first().startsWith("HISTORY: cannot write "),
             log->lines().first().constData());
}

QTEST_GUILESS_MAIN(TestTicketHistory)
#include "tst_tickethistory.moc"
