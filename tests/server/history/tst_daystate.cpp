// SPDX-License-Identifier: GPL-3.0-or-later
// The day state: how it follows the events and how its file is read back, a damaged or
// foreign one refused.
#include "server/history/daystate.h"

#include <QtTest>

// Feeds hand-made history events to a day state and checks the queues, pending calls and numbering
// that result, then the text it is saved as. Events are applied in order to one state, which
// toText writes out and fromText reads back, giving nothing for text it does not accept. The
// refusal rows each damage one spot of a text that toText has just written, so the damage alone
// explains the refusal.
class TestDayState : public QObject {
    Q_OBJECT

private slots:
    void followsTheEventsAndReadsBackWhatItWrote();
    void aLaterDayStartsEmptyButTimeNeverGoesBack();
    void refusesText_data();
    void refusesText();
};

namespace {
// An issue belongs to a queue and the other kinds to a counter, so one argument fills whichever
// field applies. The day is not set here; a test that needs a later one sets it itself.
HistoryItem historyEvent(HistoryItem::Kind kind, quint16 ticket, qint16 queueOrCounter,
                         qint16 remaining = HistoryItem::none, qint64 ms = 1000) {
    HistoryItem item;
    item.kind = kind;
    item.ticket = ticket;
    if (kind == HistoryItem::Kind::Issued)
        item.queue = queueOrCounter;
    else
        item.counter = queueOrCounter;
    item.remaining = remaining;
    item.ms = ms;
    item.at = QDateTime(QDate(2026, 3, 5), QTime(9, 0));
    return item;
}
} // namespace

void TestDayState::followsTheEventsAndReadsBackWhatItWrote() {
    DayState state;
    state.startDay(QDate(2026, 3, 5));
    using Kind = HistoryItem::Kind;
    for (const HistoryItem &item :
         QList<HistoryItem>{historyEvent(Kind::Issued, 1, 0), historyEvent(Kind::Issued, 2, 0),
                            historyEvent(Kind::Issued, 3, 2), historyEvent(Kind::Taken, 1, 0, 2),
                            historyEvent(Kind::Announced, 1, 0, 1),
                            historyEvent(Kind::Issued, 4, 0, HistoryItem::none, 5000),
                            historyEvent(Kind::Called, 9, 4, 2), historyEvent(Kind::Deleted, 9, 4)})
        state.apply(item);
    // Ticket 1 was taken, which leaves 2 and 4 waiting in queue 0. Its call has 1 announcement
    // left, while 9 was called and deleted again. Calling 9 by number does not move the numbering:
    // the next ticket is 5, after 4.
    QCOMPARE(state.queues.waiting[0], (QList<quint16>{2, 4}));
    QCOMPARE(state.queues.waiting[2], QList<quint16>{3});
    QCOMPARE(state.queues.calls.size(), 1);
    QCOMPARE(state.queues.calls[0].ticket, quint16(1));
    QCOMPARE(state.queues.calls[0].remaining, quint8(1));
    QCOMPARE(state.queues.ticketcounter, quint16(5));
    QCOMPARE(state.queues.callpos, quint16(2));
    // The highest time seen, not the latest: the two events after the 5000 carry 1000.
    QCOMPARE(state.queues.lastMs, qint64(5000));

    const std::optional<DayState> read = DayState::fromText(state.toText());
    QVERIFY(read);
    QCOMPARE(read->day, state.day);
    QCOMPARE(read->queues.waiting, state.queues.waiting);
    QCOMPARE(read->queues.calls.size(), 1);
    QCOMPARE(read->queues.calls[0].counter, quint8(0));
    QCOMPARE(read->queues.ticketcounter, quint16(5));
    QCOMPARE(read->queues.callpos, quint16(2));
    QCOMPARE(read->queues.lastMs, qint64(5000));
}

void TestDayState::aLaterDayStartsEmptyButTimeNeverGoesBack() {
    DayState state;
    state.startDay(QDate(2026, 3, 5));
    state.apply(historyEvent(HistoryItem::Kind::Issued, 998, 1, HistoryItem::none, 9000));
    state.apply(historyEvent(HistoryItem::Kind::Issued, 999, 1, HistoryItem::none, 9000));
    // After 999 the numbering starts again at 1.
    QCOMPARE(state.queues.ticketcounter, quint16(1));
    HistoryItem tomorrow = historyEvent(HistoryItem::Kind::Issued, 1, 3, HistoryItem::none, 8000);
    tomorrow.day = QDate(2026, 3, 6);
    // The event's own date switches the day, without a call to startDay. Queue 1 is emptied, but
    // the time stays at 9000 although this event says 8000.
    state.apply(tomorrow);
    QCOMPARE(state.day, QDate(2026, 3, 6));
    QVERIFY(state.queues.waiting[1].isEmpty());
    QCOMPARE(state.queues.waiting[3], QList<quint16>{1});
    QCOMPARE(state.queues.lastMs, qint64(9000));
}

void TestDayState::refusesText_data() {
    DayState state;
    state.startDay(QDate(2026, 3, 5));
    // Issuing ticket 7 makes the text say "next 8", which the rows below look for.
    state.apply(historyEvent(HistoryItem::Kind::Issued, 7, 1));
    const QByteArray good = state.toText();
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("another format") << QByteArray(good).replace("state 1", "state 2");
    QTest::newRow("cut short") << good.left(good.indexOf("queue 3"));
    QTest::newRow("not a number") << QByteArray(good).replace("next 8", "next x");
    // Ticket numbers end at 999.
    QTest::newRow("number out of range") << QByteArray(good).replace("next 8", "next 1000");
    QTest::newRow("no queue 8") << QByteArray(good).replace("queue 7", "queue 8");
    QTest::newRow("no day") << QByteArray(good).replace("day 2026-03-05", "day 2026-13-05");
}

void TestDayState::refusesText() {
    QFETCH(QByteArray, text);
    // A replacement that found nothing would leave the text valid, and the row would fail here
    // instead of passing unnoticed.
    QVERIFY(!DayState::fromText(text));
}

QTEST_GUILESS_MAIN(TestDayState)
#include "tst_daystate.moc"
