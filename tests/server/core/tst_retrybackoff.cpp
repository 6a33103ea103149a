// SPDX-License-Identifier: GPL-3.0-or-later
// Retrying a failing store: the waits grow to their longest and start short again after a
// success, and a failure is said once when it starts and once when it is over.
#include "server/core/retrybackoff.h"

#include <QtTest>

class RetryBackoffTest : public QObject {
    Q_OBJECT

private slots:
    void waitsGrowToTheLongestAndStartShortAfterASuccess();
    void failureIsSaidOnceEachWay_data();
    void failureIsSaidOnceEachWay();

private:
    qint64 now = 0;
};

void RetryBackoffTest::waitsGrowToTheLongestAndStartShortAfterASuccess() {
    RetryBackoff backoff(1000, 5000, 0, [this] { return now; });
    QList<int> waits;
    for (int i = 0; i < 5; ++i)
        waits << backoff.failed().waitMs;
    QCOMPARE(waits, (QList<int>{1000, 2000, 4000, 5000, 5000}));
    backoff.succeeded();
    QCOMPARE(backoff.failed().waitMs, 1000);
}

void RetryBackoffTest::failureIsSaidOnceEachWay_data() {
    // Steps: f = a try fails, s = one succeeds, w = one succeeds while work still waits,
    // + = 1 s passes. Then what is said: S a start, E an end.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("quietMs");
    QTest::addColumn<QString>("said");
    QTest::newRow("many failed tries, one start, one end") << "fff+f+s" << 0 << "S...E";
    QTest::newRow("a success with work waiting ends nothing") << "fwws" << 0 << "S..E";
    QTest::newRow("two outages are two") << "fsfs" << 0 << "SESE";
    QTest::newRow("a success too soon after the last failure ends nothing")
        << "fs+f+s++s" << 2000 << "S...E";
    QTest::newRow("successes alone say nothing") << "ss+s" << 0 << "";
}

void RetryBackoffTest::failureIsSaidOnceEachWay() {
    QFETCH(QString, steps);
    QFETCH(int, quietMs);
    QFETCH(QString, said);
    now = 0;
    RetryBackoff backoff(100, 1000, quietMs, [this] { return now; });
    QString seen;
    for (const QChar step : steps) {
        if (step == u'+') {
            now += 1000;
            continue;
        }
        if (step == u'f') {
            seen += backoff.failed().starts ? u'S' : u'.';
            QVERIFY(backoff.failing() && backoff.reported());
            continue;
        }
        backoff.succeeded();
        seen += backoff.ended(step == u's') ? u'E' : u'.';
    }
    seen.remove(QRegularExpression("\\.+$"));
    QCOMPARE(seen, said);
    QVERIFY(!backoff.failing());
}

QTEST_GUILESS_MAIN(RetryBackoffTest)
#include "tst_retrybackoff.moc"
