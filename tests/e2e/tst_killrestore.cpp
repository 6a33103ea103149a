// SPDX-License-Identifier: GPL-3.0-or-later
// Power cuts in the middle of the day: the real server is killed with SIGKILL at random
// moments while simulated customers take tickets and a clerk calls them, then started
// again with --start. Every ticket the printer printed must be called exactly once, no
// number may be printed twice, and the history must hold each printed ticket once.
#include "support/server/ptypair.h"
#include "systemrun.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

namespace {
// A customer every 2 s on buttons 1 and 2: presses wait in the printer while the
// server pauses 10 s for each print, so every restart has a ticket to issue at once.
const QStringList unitOptions{"--console", "--no-sound", "--customers", "30", "--buttons", "1,2"};
constexpr int killPhaseMs = 45000;
} // namespace

class KillRestore : public SystemFixture {
    Q_OBJECT

private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }
    void noTicketLostOrRepeatedAcrossKills();

private:
    // "RS" for the counter: the next ticket ("---" for none), or empty without a reply.
    QByteArray nextTicket(int counter);
    // Takes the head of the counter's queue with "NN" and records it once the status
    // shows it gone. Returns false when the queue was empty or the server did not answer.
    bool takeNext(int counter);
    // The printed tickets in the units' trace, number -> button.
    QMap<int, int> printedTickets(int *printCount) const;

    // Ticket number -> how many times a counter took it, and at which counter.
    QMap<int, int> takenCount;
    QMap<int, int> takenAt;
};

QByteArray KillRestore::nextTicket(int counter) {
    const QByteArray reply =
        systemrun::exchange(clerk, "RS" + QByteArray::number(counter), 9, 3000);
    return reply.size() == 9 && reply.startsWith("ST") ? reply.mid(3, 3) : QByteArray();
}

bool KillRestore::takeNext(int counter) {
    const QByteArray head = nextTicket(counter);
    if (head.isEmpty() || head == "---")
        return false;
    clerk.write("NN" + QByteArray::number(counter));
    clerk.flush();
    // A request is one received chunk: give the command time to arrive on its own
    // before the status request, and ask again if the two were read together.
    for (int attempt = 0; attempt < 5; ++attempt) {
        QTest::qWait(300);
        const QByteArray after = nextTicket(counter);
        if (after.isEmpty())
            continue;
        if (after == head)
            return false; // the command was not handled
        const int ticket = head.trimmed().toInt();
        ++takenCount[ticket];
        takenAt[ticket] = counter;
        return true;
    }
    return false;
}

QMap<int, int> KillRestore::printedTickets(int *printCount) const {
    static const QRegularExpression printed(R"(printed ticket +(\d+) button (\d))");
    QMap<int, int> tickets;
    int count = 0;
    for (auto it = printed.globalMatch(trace); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        tickets.insert(match.captured(1).toInt(), match.captured(2).toInt());
        ++count;
    }
    *printCount = count;
    return tickets;
}

void KillRestore::noTicketLostOrRepeatedAcrossKills() {
    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("random seed %u", seed);
    QRandomGenerator random(seed);

    startUnits(unitOptions);
    if (QTest::currentTestFailed())
        return;

    // Kill and restart until the time is up; between kills the clerk takes customers.
    int kills = 0;
    const QDeadlineTimer killPhase(killPhaseMs);
    while (!killPhase.hasExpired()) {
        systemrun::startServer(server, folder.path());
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(connectClerk(), "the server's listener did not open");
        // A random moment from the first poll (which issues a waiting press at once)
        // to well into the print pause.
        const QDeadlineTimer alive(random.bounded(200, 4000));
        while (!alive.hasExpired()) {
            if (random.bounded(2) == 0)
                takeNext(random.bounded(2));
            QTest::qWait(random.bounded(50, 600));
        }
        server.kill();
        QVERIFY(server.waitForFinished(5000));
        serverOutput += server.readAll();
        ++kills;
    }

    // The customers go home; after one more power cut the clerks call everyone left.
    // The units' line is replaced by a quiet one, so the server has a port to open.
    QVERIFY2(stopProcess(units), "the units did not close cleanly");
    PtyPair quietLine;
    QVERIFY(quietLine.isValid());
    QFile comports(folder.filePath("comports.txt"));
    QVERIFY(comports.open(QIODevice::WriteOnly));
    comports.write("COM1=" + quietLine.slavePath().toLocal8Bit() + "\r\n");
    comports.close();
    systemrun::startServer(server, folder.path());
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(connectClerk(), "the server's listener did not open");
    for (int counter = 0; counter < 2; ++counter)
        while (takeNext(counter)) {
        }
    QCOMPARE(nextTicket(0), QByteArray("---"));
    QCOMPARE(nextTicket(1), QByteArray("---"));
    clerk.abort();
    QVERIFY2(stopProcess(server), "the server did not close cleanly");

    int printCount = 0;
    const QMap<int, int> printed = printedTickets(&printCount);
    qInfo("%d kills, %d tickets printed, %d taken", kills, printCount, int(takenCount.size()));
    QVERIFY2(kills >= 5, "too few kills to show anything");
    QVERIFY2(printCount >= 3, "too few tickets printed to show anything");
    // Numbering goes on after every restart: no number is printed twice.
    QCOMPARE(printed.size(), printCount);
    // Every printed ticket was called exactly once, by the counter of its button.
    for (auto it = printed.begin(); it != printed.end(); ++it) {
        QVERIFY2(
            takenCount.value(it.key()) == 1,
            qPrintable(
                QString("ticket %1 taken %2 times").arg(it.key()).arg(takenCount.value(it.key()))));
        QCOMPARE(takenAt.value(it.key()), it.value() - 1);
    }
    // A kill between issuing a ticket and its print message leaving may leave at most
    // one ticket issued but not printed; it is still called.
    for (auto it = takenCount.begin(); it != takenCount.end(); ++it)
        QCOMPARE(it.value(), 1);
    QVERIFY2(takenCount.size() - printed.size() <= kills + 1,
             qPrintable(QString("%1 tickets taken that were never printed")
                            .arg(takenCount.size() - printed.size())));

    // The history has each of those tickets issued once.
    QProcess report;
    report.setWorkingDirectory(folder.path());
    report.start(VORENTA_EXECUTABLE, {"--report-csv"});
    QVERIFY(report.waitForFinished(20000));
    QCOMPARE(report.exitCode(), 0);
    QMap<int, int> issued;
    const QList<QByteArray> lines = report.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split(',');
        if (fields.size() > 3 && fields[1] == "issued")
            ++issued[fields[2].toInt()];
    }
    QCOMPARE(issued.size(), takenCount.size());
    for (auto it = takenCount.begin(); it != takenCount.end(); ++it)
        QVERIFY2(issued.value(it.key()) == 1, qPrintable(QString("ticket %1").arg(it.key())));
}

QTEST_MAIN(KillRestore)
#include "tst_killrestore.moc"
