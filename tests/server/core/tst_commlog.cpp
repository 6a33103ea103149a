// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/core/commlog.h"
#include "server/core/serversettings.h"
#include "support/scriptedprompts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Checks how a CommLog grows, shrinks and reaches the disk. Each test builds its own temporary
// folder, settings, scripted prompts and log, so no lines or errors carry over. Two bounds are at
// work: append itself holds the log at CommLog::lineLimit, while trimOne, called here by hand in
// place of the timer, takes one line off per call until 1000 are left. The save tests read
// COMM.log back byte by byte, or find the error in ScriptedPrompts.
class TestCommLog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void trimsOneOldestLinePerTick();
    void floodOfLinesStopsAtTheLimit();
    void savesAllLinesWithCrLf();
    void reportsUnwritableLog();
};

void TestCommLog::trimsOneOldestLinePerTick() {
    QTemporaryDir dir;
    ServerSettings settings(dir.path());
    ScriptedPrompts prompts;
    CommLog log(settings, prompts);
    for (int i = 0; i < 1003; ++i)
        log.append("line " + QByteArray::number(i));
    for (int tick = 1; tick <= 3; ++tick) {
        log.trimOne();
        QCOMPARE(log.lines().size(), 1003 - tick);
    }
    QCOMPARE(log.lines().first(), QByteArray("line 3"));
    log.trimOne();
    QCOMPARE(log.lines().size(), 1000);
}

void TestCommLog::floodOfLinesStopsAtTheLimit() {
    QTemporaryDir dir;
    ServerSettings settings(dir.path());
    ScriptedPrompts prompts;
    CommLog log(settings, prompts);
    int removed = 0;
    connect(&log, &CommLog::firstLineRemoved, [&removed] { ++removed; });
    for (int i = 0; i < 5000; ++i)
        log.append("CLIENT CONNECTED " + QByteArray::number(i));
    QCOMPARE(log.lines().size(), CommLog::lineLimit);
    // The signal comes once for each line dropped, so a listener that mirrors the log can stay in
    // step with it.
    QCOMPARE(removed, 5000 - CommLog::lineLimit);
    QCOMPARE(log.lines().first(),
             "CLIENT CONNECTED " + QByteArray::number(5000 - CommLog::lineLimit));
    QCOMPARE(log.lines().last(), QByteArray("CLIENT CONNECTED 4999"));
    // The status timer goes on trimming one line per tick down to 1000.
    log.trimOne();
    QCOMPARE(log.lines().size(), CommLog::lineLimit - 1);
}

void TestCommLog::savesAllLinesWithCrLf() {
    QTemporaryDir dir;
    ServerSettings settings(dir.path());
    ScriptedPrompts prompts;
    CommLog log(settings, prompts);
    log.append("RS485-timeout");
    log.append("CLIENT CONNECTED 127.0.0.1");
    QVERIFY(log.save());
    QFile file(dir.filePath(QStringLiteral("COMM.log")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("RS485-timeout\r\nCLIENT CONNECTED 127.0.0.1\r\n"));
}

void TestCommLog::reportsUnwritableLog() {
    QTemporaryDir dir;
    // A folder under the log's name makes creating the file fail for every user, root included.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("COMM.log")));
    ServerSettings settings(dir.path());
    ScriptedPrompts prompts;
    CommLog log(settings, prompts);
    QVERIFY(!log.save());
    QCOMPARE(prompts.errors,
             QStringList{"Cannot create file " + dir.filePath(QStringLiteral("COMM.log")) + "."});
}

QTEST_GUILESS_MAIN(TestCommLog)
#include "tst_commlog.moc"
