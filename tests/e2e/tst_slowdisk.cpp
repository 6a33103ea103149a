// SPDX-License-Identifier: GPL-3.0-or-later
// A ticket is on the disk before its print, on the real programs with a slow disk: every
// sync of the server takes 60 ms longer, and at the moment each ticket message goes to
// the line the history as a power cut would leave it (only the writes a finished sync
// covered) must already hold that ticket's issued event.
#include "systemrun.h"

#include <QDir>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace {
constexpr int printPauseMs = 10000;
constexpr int marginMs = 3000;

qsizetype printedTickets(const QString &trace) {
    return trace.count(QRegularExpression(QStringLiteral("^printed ticket "),
                                          QRegularExpression::MultilineOption));
}

// How many issued events of `ticket` the history in `folder` holds; -1 when it can't be
// read.
int issuedEvents(const QString &folder, int ticket, QString &error) {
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
    void init() {
        setUp();
    }
    void cleanup() {
        tearDown();
    }
    void everyPrintedTicketIsSyncedBeforeItsPrint();
};

void SlowDisk::everyPrintedTicketIsSyncedBeforeItsPrint() {
    QTemporaryDir synced;
    QVERIFY(synced.isValid());
    startUnits({"--console", "--no-sound", "--press", "1,2,1"});
    if (QTest::currentTestFailed())
        return;
    systemrun::startServer(server, folder.path(),
                           {QStringLiteral("LD_PRELOAD=") + SLOWSYNC_LIBRARY, "SLOWSYNC_MS=60",
                            "SLOWSYNC_DIR=" + synced.path()});
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(printedTickets(trace) >= 2, 20000 + printPauseMs + marginMs);
    QVERIFY2(stopProcess(server), "the server did not close cleanly");
    serverOutput += QString::fromUtf8(server.readAll());

    const QStringList prints = QDir(synced.path()).entryList({"print-*"}, QDir::Dirs, QDir::Name);
    QCOMPARE(prints.size(), printedTickets(trace));
    for (const QString &print : prints) {
        const int ticket = print.section('-', 2).trimmed().toInt();
        QString error;
        const int events = issuedEvents(QDir(synced.path()).filePath(print), ticket, error);
        QVERIFY2(events == 1, qPrintable(QStringLiteral("%1: %2 issued events of ticket %3 %4")
                                             .arg(print)
                                             .arg(events)
                                             .arg(ticket)
                                             .arg(error)));
    }
    // Printed within the bound: the server never had to print before the disk.
    QVERIFY2(!serverOutput.contains("időben"), qPrintable(serverOutput));
}

QTEST_MAIN(SlowDisk)
#include "tst_slowdisk.moc"
