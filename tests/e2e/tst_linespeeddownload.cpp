// SPDX-License-Identifier: GPL-3.0-or-later
// A voice download over the real serial adapter into the unit simulator program, which
// plays the line at its real speed: the whole image arrives, the line's own time is a
// floor no download can beat, and after an aborted download the units answer the next
// message at once.
#include "support/server/linespeeddownload.h"

#include <QtTest>

class TestLineSpeedDownload : public QObject {
    Q_OBJECT
private slots:
    void wholeImageArrivesAtLineSpeed() {
        const LineSpeedDownload run(UNIT_SIMULATOR_EXECUTABLE, 12, 1);
        QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure + "\n" + run.trace));
        // 12 pages with their command and replies: 6,487 bytes, 1.69 s on the line.
        QCOMPARE(run.lineBytes, 11 + 3 + 12 * 528 + 13 * 10);
        QVERIFY2(
            run.seconds >= run.lineSeconds(),
            qPrintable(
                QStringLiteral("%1 s for %2 s of line").arg(run.seconds).arg(run.lineSeconds())));
    }

    void nextMessageAfterAbortIsAnsweredAtOnce() {
        const LineSpeedDownload run(UNIT_SIMULATOR_EXECUTABLE, 12, 1, 3);
        QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure + "\n" + run.trace));
        QVERIFY2(run.pollAnsweredAfterAbort, qPrintable(run.trace));
    }
};

QTEST_GUILESS_MAIN(TestLineSpeedDownload)
#include "tst_linespeeddownload.moc"
