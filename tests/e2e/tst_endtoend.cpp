// SPDX-License-Identifier: GPL-3.0-or-later
// The whole system on one machine: the unit simulator on a pseudo-terminal, the real
// server started with --start in a prepared working folder, and a clerk terminal
// speaking to the server's TCP port on loopback.
#include "systemrun.h"

#include <QRegularExpression>
#include <QtTest>

namespace {
// One customer presses button 1 as soon as the units are on the line.
const QStringList unitOptions{"--console", "--no-sound", "--press", "1"};
} // namespace

class EndToEnd : public SystemFixture {
    Q_OBJECT

private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }
    void ticketStatusAndCall();

private:
    QByteArray exchange(const QByteArray &request, int replySize) {
        return systemrun::exchange(clerk, request, replySize);
    }
};

void EndToEnd::ticketStatusAndCall() {
    startOffice(unitOptions);
    if (QTest::currentTestFailed())
        return;

    // A customer presses button 1: ticket 1 with nobody ahead and the printer's voice
    // codes for 1, on paper with the header lines and the button's two texts.
    const QRegularExpression printed(
        R"(printed ticket +1 button 1 waiting +0, voice codes 31 FF\n((?: {4}.*\n)+))");
    QTRY_VERIFY_WITH_TIMEOUT(printed.match(trace).hasMatch(), 20000);
    const QString paper = printed.match(trace).captured(1);
    for (const QString text : {"Városháza", "Ügyfélszolgálat", "Köszönjük", "Befizetés", "Pénztár",
                               "Várakozók száma: 0"})
        QVERIFY2(paper.contains(text), qPrintable(text + " missing from\n" + paper));

    // Counter 1 asks for its status: no printer fault, next ticket 1, one waiting.
    QCOMPARE(exchange("RS0", 9), QByteArray("ST\0  1  1", 9));

    // Counter 1 takes the next customer: the displays show and announce ticket 1 at
    // counter 1 once the 10 s print pause and the 10 ticks before a new call are over.
    clerk.write("NN0");
    const QRegularExpression called(
        "display call +1 -> counter 1, voice codes 01 03 31 0C 40 07 03 31 50 FF\n");
    QTRY_VERIFY_WITH_TIMEOUT(called.match(trace).hasMatch(), 20000);
    // Its queue is empty now: no next ticket, nobody waiting.
    QCOMPARE(exchange("RS0", 9), QByteArray("ST\0---  0", 9));

    clerk.abort();
    QVERIFY2(stopProcess(server), "the server did not close cleanly");
    QVERIFY2(stopProcess(units), "the units did not close cleanly");
}

QTEST_MAIN(EndToEnd)
#include "tst_endtoend.moc"
