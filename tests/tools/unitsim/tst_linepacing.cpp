// SPDX-License-Identifier: GPL-3.0-or-later
// The line at its real speed: bytes reach the far end no sooner than the sender's
// turnaround and 38400 bit/s with 10 bits a byte allow, in order, however they were put
// in.
#include "tools/unitsim/linepacing.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

class TestLinePacing : public QObject {
    Q_OBJECT
private slots:
    void bytesTakeTheirTimeOnTheLine() {
        LinePacing line;
        line.setTurnaround(20);
        QByteArray received;
        QElapsedTimer clock;
        qint64 lastArrival = 0;
        connect(&line, &LinePacing::arrived, this, [&](const QByteArray &bytes) {
            received += bytes;
            lastArrival = clock.nsecsElapsed();
        });
        QByteArray sent;
        for (int i = 0; i < 576; ++i)
            sent.append(char(i));
        clock.start();
        line.put(sent.left(200));
        line.put(sent.mid(200)); // queued behind the first bytes
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), sent.size(), 5000);
        QCOMPARE(received, sent);
        // The 20 ms turnaround, then 576 bytes of 10 bits at 38400 bit/s: 150 ms.
        QVERIFY2(lastArrival >= 20'000'000 + 576 * LinePacing::byteNanoseconds,
                 qPrintable(QString::number(lastArrival / 1e6) + " ms"));
    }

    void aQuietLineCarriesTheNextByteAtOnce() {
        LinePacing line;
        QByteArray received;
        QElapsedTimer clock;
        qint64 arrival = -1;
        connect(&line, &LinePacing::arrived, this, [&](const QByteArray &bytes) {
            received += bytes;
            arrival = clock.nsecsElapsed();
        });
        clock.start();
        line.put("!");
        QTRY_COMPARE_WITH_TIMEOUT(received, QByteArray("!"), 1000);
        // No turnaround on a quiet line, but never sooner than the byte's own 260 µs (on a
        // busy machine the byte may be due before put() returns, and then comes at once).
        QVERIFY2(arrival >= LinePacing::byteNanoseconds,
                 qPrintable(QString::number(arrival / 1e3) + " µs"));
    }
};

QTEST_GUILESS_MAIN(TestLinePacing)
#include "tst_linepacing.moc"
