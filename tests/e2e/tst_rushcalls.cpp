// SPDX-License-Identifier: GPL-3.0-or-later
// A morning rush on the real programs: the simulated printer has a customer at every
// poll, so every poll prints a ticket and pauses the printer for 10 s, while the clerk of
// counter 1 takes the next customer now and then over TCP. The pause holds only the
// printer: every take must be announced on the line about 2 s later.
#include "systemrun.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QtTest>

namespace {
// A customer at button 1 every 100 ms: the printer always has a press waiting.
const QStringList rushOptions{"--console", "--no-sound", "--customers", "600", "--buttons", "1"};

// The 2 s from a take to its call and one tick of the cycle, and a margin for the
// programs' own work (a sanitizer build is slow) and for this test's 50 ms look at the
// trace.
constexpr int printPauseMs = 10000;
constexpr int takeToCallMs = 2000;
constexpr int tickMs = 200;
constexpr int marginMs = 2000;

qsizetype printedTickets(const QString &trace) {
    return trace.count(QRegularExpression(QStringLiteral("^printed ticket "),
                                          QRegularExpression::MultilineOption));
}
} // namespace

class RushCalls : public SystemFixture {
    Q_OBJECT

private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }
    void everyTakeIsAnnouncedTwoSecondsLater();
};

void RushCalls::everyTakeIsAnnouncedTwoSecondsLater() {
    startOffice(rushOptions);
    if (QTest::currentTestFailed())
        return;

    QElapsedTimer rush;
    rush.start();
    const qsizetype printedBefore = printedTickets(trace);
    // The pauses after the last call differ, so that the takes fall at different
    // moments of a print pause. A take comes once a ticket waits: the calls now come
    // faster than the printer prints.
    const auto waitingTicket = [this] {
        const QByteArray status = systemrun::exchange(clerk, "RS0", 9);
        return status.startsWith("ST") && status.size() == 9 ? status.mid(3, 3).trimmed().toInt()
                                                             : 0;
    };
    for (const int pauseMs : {500, 4000, 8000, 2000}) {
        QTest::qWait(pauseMs);
        int ticket = 0;
        QTRY_VERIFY_WITH_TIMEOUT((ticket = waitingTicket()) > 0, printPauseMs + marginMs);

        const QRegularExpression called(
            QStringLiteral("display call +%1 -> counter 1,").arg(ticket));
        QElapsedTimer sinceTake;
        sinceTake.start();
        clerk.write("NN0");
        QTRY_VERIFY_WITH_TIMEOUT(called.match(trace).hasMatch(), takeToCallMs + tickMs + marginMs);
        qInfo("ticket %d called %lld ms after its take", ticket, sinceTake.elapsed());
    }
    // The printer really was busy all along: a ticket about every print pause.
    const qsizetype printedDuring = printedTickets(trace) - printedBefore;
    QVERIFY2(printedDuring >= rush.elapsed() / (printPauseMs + marginMs),
             qPrintable(QStringLiteral("only %1 tickets printed in %2 ms")
                            .arg(printedDuring)
                            .arg(rush.elapsed())));

    clerk.abort();
    QVERIFY2(stopProcess(server), "the server did not close cleanly");
    QVERIFY2(stopProcess(units), "the units did not close cleanly");
}

QTEST_MAIN(RushCalls)
#include "tst_rushcalls.moc"
