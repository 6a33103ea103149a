// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/server.h"
#include "support/scriptedprompts.h"
#include "support/server/busframes.h"
#include "support/server/serverwithfakes.h"

#include <QTemporaryDir>
#include <QtTest>

// The call scheduler: which pending call each run announces, how the calls are counted
// off, and the display call message it sends.
class TestScheduler : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void runsAnnounceInTurn_data();
    void runsAnnounceInTurn();
    void displayCallBytes_data();
    void displayCallBytes();
    void unusablePortStillCountsCallsOff();
};

namespace {
struct Fixture : ServerWithFakes {

    // Runs the scheduler once; the ticket and counter fields of the call it sent, as
    // "ticket/counter", or "-" when it sent nothing. The displays acknowledge the call.
    QString run() {
        const qsizetype before = port.written.size();
        server.scheduler.sendnextcalling();
        const QByteArray sent = port.written.mid(before);
        if (!server.bus.lineFree())
            port.deliver(QByteArray("!CENTRAL*\x00", 10));
        if (sent.isEmpty())
            return QStringLiteral("-");
        return QString::fromLatin1(sent.mid(10, 3) + '/' + sent.mid(13, 1));
    }
};
} // namespace

void TestScheduler::runsAnnounceInTurn_data() {
    QTest::addColumn<QList<int>>("armed"); // ticket, counter index, ticket, counter ...
    QTest::addColumn<int>("repeatnum");
    QTest::addColumn<int>("callpos");
    QTest::addColumn<QStringList>("runs");
    QTest::addColumn<int>("finalCallpos");
    QTest::newRow("empty call table") << QList<int>{} << 1 << 37 << QStringList{"-", "-"} << 37;
    QTest::newRow("three announcements, then free")
        << QList<int>{12, 2} << 3 << 0 << QStringList{" 12/3", " 12/3", " 12/3", "-"} << 13;
    QTest::newRow("ticket 999 at callpos 999")
        << QList<int>{999, 0} << 1 << 999 << QStringList{"999/1", "-"} << 0;
    QTest::newRow("search wraps from 999 to 0")
        << QList<int>{3, 7} << 1 << 500 << QStringList{"  3/8"} << 4;
    QTest::newRow("two calls take turns")
        << QList<int>{5, 0, 9, 1} << 2 << 0 << QStringList{"  5/1", "  9/2", "  5/1", "  9/2", "-"}
        << 10;
    QTest::newRow("round-robin starts after the last one announced")
        << QList<int>{5, 0, 9, 1} << 1 << 6 << QStringList{"  9/2", "  5/1", "-"} << 6;
    QTest::newRow("ticket 0 can be called")
        << QList<int>{0, 4} << 1 << 0 << QStringList{"  0/5"} << 1;
}

void TestScheduler::runsAnnounceInTurn() {
    QFETCH(QList<int>, armed);
    QFETCH(int, repeatnum);
    QFETCH(int, callpos);
    QFETCH(QStringList, runs);
    QFETCH(int, finalCallpos);
    Fixture fixture;
    Server &server = fixture.server;
    server.settings.setRepeatPosition(6 - repeatnum);
    for (qsizetype i = 0; i < armed.size(); i += 2)
        server.queues.armCall(quint16(armed[i]), quint8(armed[i + 1]));
    server.scheduler.callpos = quint16(callpos);
    QStringList sent;
    for (qsizetype run = 0; run < runs.size(); ++run)
        sent << fixture.run();
    QCOMPARE(sent, runs);
    QCOMPARE(server.scheduler.callpos, quint16(finalCallpos));
    for (qsizetype i = 0; i < armed.size(); i += 2)
        QCOMPARE(server.queues.callEntry(quint16(armed[i])).counter, Queues::freeEntry);
    QVERIFY(fixture.prompts.errors.isEmpty());
}

void TestScheduler::displayCallBytes_data() {
    QTest::addColumn<int>("ticket");
    QTest::addColumn<int>("counter");
    QTest::addColumn<int>("dpyVolumePosition");
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("ticket 12 at counter 3, volume position 0")
        << 12 << 2 << 0 << QByteArray(" 123\xFF\x01\x02\x2A\x32\x0C\x40\x07\x02\x33\x50\xFF");
    QTest::newRow("ticket 1 at counter 2, volume position 255")
        << 1 << 1 << 255 << QByteArray("  12\x00\x01\x03\x31\x0C\x40\x07\x02\x32\x50\xFF", 15);
    QTest::newRow("ticket 512 at counter 1, volume position 5")
        << 512 << 0 << 5 << QByteArray("5121\xFA\x01\x03\x15\x2A\x32\x0C\x40\x07\x03\x31\x50\xFF");
}

void TestScheduler::displayCallBytes() {
    QFETCH(int, ticket);
    QFETCH(int, counter);
    QFETCH(int, dpyVolumePosition);
    QFETCH(QByteArray, payload);
    Fixture fixture;
    Server &server = fixture.server;
    server.settings.setDpyVolumePosition(dpyVolumePosition);
    server.queues.armCall(quint16(ticket), quint8(counter));
    server.scheduler.sendnextcalling();
    QCOMPARE(fixture.port.written, wireFrame("!DISPLAYN", payload));
    QCOMPARE(server.bus.kind(), MessageKind::DisplayCall);
    QCOMPARE(server.bus.state(), BusTransactions::LineState::AwaitingReply);
    QVERIFY(server.bus.Timer2.isActive());
}

void TestScheduler::unusablePortStillCountsCallsOff() {
    Fixture fixture;
    Server &server = fixture.server;
    fixture.port.openFailure = 2;
    server.settings.setRepeatPosition(6 - 2);
    server.queues.armCall(40, 3);
    QCOMPARE(fixture.run(), QStringLiteral("-"));
    QCOMPARE(server.queues.callEntry(40).remaining, quint8(1));
    QCOMPARE(server.scheduler.callpos, quint16(41));
    QCOMPARE(fixture.run(), QStringLiteral("-"));
    QCOMPARE(server.queues.callEntry(40).counter, Queues::freeEntry);
    QCOMPARE(fixture.prompts.errors.size(), 2);
    QVERIFY(fixture.prompts.errors.first().endsWith("2-File not found."));
    QCOMPARE(fixture.run(), QStringLiteral("-"));
    QCOMPARE(fixture.prompts.errors.size(), 2); // nothing pending: the port is not tried
    QCOMPARE(server.bus.kind(), MessageKind::None);
}

QTEST_GUILESS_MAIN(TestScheduler)
#include "tst_scheduler.moc"
