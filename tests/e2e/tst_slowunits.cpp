// SPDX-License-Identifier: GPL-3.0-or-later
// One message on the line at a time, on the real programs: units that answer late (up
// to 1 s, with jitter) lose no press and print none twice, and four clerks asking for
// calls at the same moment while the printer prints are called about 2 s apart.
#include "systemrun.h"

#include <algorithm>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {
// The programs' own work on a busy machine (or a sanitizer build) and this test's look
// at the trace every 50 ms.
constexpr int marginMs = 2000;
constexpr int printPauseMs = 10000;

int count(const QString &trace, const QString &pattern) {
    return int(trace.count(QRegularExpression(pattern, QRegularExpression::MultilineOption)));
}

// The numbers of the printed tickets, in print order.
QList<int> printedNumbers(const QString &trace) {
    QList<int> numbers;
    static const QRegularExpression printed(QStringLiteral("^printed ticket +(\\d+) "),
                                            QRegularExpression::MultilineOption);
    for (auto match = printed.globalMatch(trace); match.hasNext();)
        numbers << match.next().captured(1).toInt();
    return numbers;
}
} // namespace

class SlowUnits : public SystemFixture {
    Q_OBJECT

private slots:
    void initTestCase() {
#ifdef SANITIZED_BUILD
        QSKIP("timing of the whole office: runs in the normal build, a sanitized server is "
              "too slow for its limits");
#endif
    }
    void init() {
        setUp();
    }
    void cleanup() {
        tearDown();
    }
    void lateRepliesLoseNoPress_data();
    void lateRepliesLoseNoPress();
    void fourCallsAtOnceDuringARush();
};

void SlowUnits::lateRepliesLoseNoPress_data() {
    QTest::addColumn<int>("printerMs");
    QTest::addColumn<int>("displayMs");
    QTest::addColumn<int>("jitterMs");
    QTest::newRow("printer 260 ms, display 150 ms") << 260 << 150 << 0;
    QTest::newRow("printer 700 to 1000 ms, display 400 to 700 ms") << 700 << 400 << 300;
}

// Customers keep the printer busy while the clerk calls: every press the printer
// reports must come out as exactly one ticket.
void SlowUnits::lateRepliesLoseNoPress() {
    QFETCH(int, printerMs);
    QFETCH(int, displayMs);
    QFETCH(int, jitterMs);
    startOffice({"--console", "--no-sound", "--customers", "60", "--buttons", "1,2",
                 "--printer-reply-delay", QString::number(printerMs), "--display-reply-delay",
                 QString::number(displayMs), "--reply-jitter", QString::number(jitterMs)});
    if (QTest::currentTestFailed())
        return;
    // Calls keep the display busy between the polls.
    for (int take = 0; take < 4; ++take) {
        clerk.write("NC0" + QByteArray::number(600 + take));
        clerk.flush();
        QTest::qWait(1000);
    }
    // A second print, after the first one's pause.
    QTRY_VERIFY_WITH_TIMEOUT(printedNumbers(trace).size() >= 2, printPauseMs + marginMs);
    // Every press reported so far is printed within one print pause.
    const int reported = count(trace, QStringLiteral("^poll took button "));
    QTRY_VERIFY_WITH_TIMEOUT(printedNumbers(trace).size() >= reported, printPauseMs + marginMs);
    QVERIFY2(reported >= 2, qPrintable(QStringLiteral("only %1 presses reported").arg(reported)));
    clerk.abort();
    QVERIFY2(stopProcess(server), "the server did not close cleanly");
    QVERIFY2(stopProcess(units), "the units did not close cleanly");
    const QList<int> printed = printedNumbers(trace);
    QCOMPARE(printed.size(), count(trace, QStringLiteral("^poll took button ")));
    QCOMPARE(QSet<int>(printed.cbegin(), printed.cend()).size(), printed.size());
    // One number after the other (the folder's history goes on from an earlier case).
    for (qsizetype i = 1; i < printed.size(); ++i)
        QCOMPARE(printed.at(i), printed.first() + int(i));
    // The display calls were read as the displays' replies, not as presses.
    QVERIFY(count(trace, QStringLiteral("^display call ")) >= 4);
}

// A rush at the printer; then the clerk of counter 1 takes the next customer and those
// of counters 2 to 4 call a number, all at the same moment. The k-th call must be on
// the line within 2 s x k + 2 s.
void SlowUnits::fourCallsAtOnceDuringARush() {
    startOffice({"--console", "--no-sound", "--customers", "600", "--buttons", "1"});
    if (QTest::currentTestFailed())
        return;
    QList<QTcpSocket *> clerks{&clerk};
    QTcpSocket others[3];
    for (QTcpSocket &other : others) {
        other.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(other.waitForConnected(5000));
        other.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        clerks << &other;
    }
    // Right after a print, so that the printer's pause is under way.
    QTRY_VERIFY_WITH_TIMEOUT(printedNumbers(trace).size() >= 2, printPauseMs + marginMs);
    const QByteArray status = systemrun::exchange(clerk, "RS0", 9);
    const int taken = status.mid(3, 3).trimmed().toInt();
    QVERIFY2(taken > 0, status.constData());
    const QList<QByteArray> requests{"NN0", "NC1701", "NC2702", "NC3703"};
    QElapsedTimer sinceAsked;
    sinceAsked.start();
    for (qsizetype i = 0; i < requests.size(); ++i) {
        clerks[i]->write(requests[i]);
        clerks[i]->flush();
    }
    const QStringList calls{QStringLiteral("display call +%1 -> counter 1,").arg(taken),
                            "display call 701 -> counter 2,", "display call 702 -> counter 3,",
                            "display call 703 -> counter 4,"};
    QList<qint64> calledAfter;
    QSet<int> seen;
    while (seen.size() < calls.size() && sinceAsked.elapsed() < 2000 * 4 + 2000 + marginMs) {
        QTest::qWait(20);
        for (int i = 0; i < calls.size(); ++i)
            if (!seen.contains(i) && trace.contains(QRegularExpression(calls[i]))) {
                seen.insert(i);
                calledAfter << sinceAsked.elapsed();
            }
    }
    QCOMPARE(seen.size(), calls.size());
    std::sort(calledAfter.begin(), calledAfter.end());
    for (qsizetype k = 1; k <= calledAfter.size(); ++k) {
        qInfo("call %lld on the line %lld ms after the clerks asked", k, calledAfter[k - 1]);
        QVERIFY2(calledAfter[k - 1] <= 2000 * k + 2000,
                 qPrintable(QStringLiteral("call %1 after %2 ms").arg(k).arg(calledAfter[k - 1])));
    }
    for (QTcpSocket &other : others)
        other.abort();
    clerk.abort();
    QVERIFY2(stopProcess(server), "the server did not close cleanly");
    QVERIFY2(stopProcess(units), "the units did not close cleanly");
}

QTEST_MAIN(SlowUnits)
#include "tst_slowunits.moc"
