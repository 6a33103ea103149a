// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/web/openfiles.h"

#include <QtTest>
#include <sys/resource.h>

// The open-files limit at start: raised from a low soft limit to the hard one, and the
// web connections kept below it by the reserve for the clerk terminals and files.
class TestOpenFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void raisesSoftLimitToHardLimit();
    // Qt Test calls the _data slot first and then runs the test of the same name once for each
    // row.
    void webConnectionsLeaveTheReserve_data();
    void webConnectionsLeaveTheReserve();
};

void TestOpenFiles::raisesSoftLimitToHardLimit() {
    rlimit original{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &original), 0);
    // There must be clear room between the 64 set below and the hard limit, or the raise would
    // show little.
    if (original.rlim_max < 128)
        QSKIP("the hard limit is too low to lower the soft one");
    rlimit low = original;
    // Only the soft limit goes down: a process without privileges cannot lift its hard limit again
    // once lowered.
    low.rlim_cur = 64;
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &low), 0);
    QCOMPARE(openFilesLimit(), 64L);

    const long raised = raiseOpenFilesLimit();
    rlimit now{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &now), 0);
    QCOMPARE(now.rlim_cur, original.rlim_max);
    QCOMPARE(raised, openFilesLimit());
    QVERIFY(raised > 64);
    ::setrlimit(RLIMIT_NOFILE, &original);
}

void TestOpenFiles::webConnectionsLeaveTheReserve_data() {
    QTest::addColumn<long>("limit");
    QTest::addColumn<int>("wanted");
    QTest::addColumn<int>("allowed");

    QTest::newRow("raised limit: all") << 1048576L << 256 << 256;
    QTest::newRow("desktop's 1024: all") << 1024L << 256 << 256;
    // The reserve plus 256 leaves exactly the 256 wanted; one descriptor less in the next row
    // gives 255.
    QTest::newRow("just enough") << reservedDescriptors + 256 << 256 << 256;
    QTest::newRow("short by one") << reservedDescriptors + 255 << 256 << 255;
    QTest::newRow("little room") << 600L << 256 << int(600 - reservedDescriptors);
    // Even with nothing left after the reserve, the answer is one, not zero or a negative number.
    QTest::newRow("no room: one") << 256L << 256 << 1;
}

void TestOpenFiles::webConnectionsLeaveTheReserve() {
    QFETCH(long, limit);
    QFETCH(int, wanted);
    QFETCH(int, allowed);
    QCOMPARE(webConnectionsWithin(limit, wanted), allowed);
}

QTEST_GUILESS_MAIN(TestOpenFiles)
#include "tst_openfiles.moc"
