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
        QSignalSpy arrived(&line, &LinePacing::arrived);
        line.put("!");
        QVERIFY(arrived.isEmpty()); // 260 µs on the line first
        QVERIFY(arrived.wait(1000));
        QCOMPARE(arrived.at(0).at(0).toByteArray(), QByteArray("!"));
    }
};

QTEST_GUILESS_MAIN(TestLinePacing)
#include "tst_linepacing.moc"
