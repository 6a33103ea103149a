// SPDX-License-Identifier: GPL-3.0-or-later
// The day's replay, from events alone: the numbering, the queues, the pending calls, the
// scheduler's position and the tickets the phone page follows; and the day state's text,
// read back event for event, a damaged or cut one refused.
#include "server/history/dayreplay.h"
#include "server/history/daystate.h"

#include <QtTest>

class TestDayReplay : public QObject {
    Q_OBJECT

private slots:
    void replays_data();
    void replays();
    void aTakeRemovesTheTicketOfItsIdentity();
    void aStartGetsEveryIssueInOrderWithItsTime();
    void theDayStateReadsBackEveryEvent();
    void theDayStateKeepsEarlierDaysEventsAfterItsOwn_data();
    void theDayStateKeepsEarlierDaysEventsAfterItsOwn();
    void refusesText_data();
    void refusesText();
};

namespace {
const QDate firstDay(2026, 3, 5);
const QUuid origin = QUuid::fromString(QStringLiteral("{6c2f0a8e-3a55-4c44-9d0e-1f6b0c8f2a11}"));

// The day's events written as words: "i7@2" issues ticket 7 into queue 2; "t7@2/3" takes
// it at counter 2 with 3 announcements; "c" calls by number, "r" repeats, "a" is an
// announcement that went out and "A" one that did not (counter and what is left after
// it), "d7@2" deletes the call; a take or a call by number may name the queue it took
// the ticket from ("t7@2/3<5"), and "x7@2>4" is counter 2 sending the customer on to
// queue 4; "N" is the operator's new day and "D" makes the events after it the next
// calendar day's. Each event is linked to its ticket as the history
// links it when it happens.
QList<HistoryItem> eventsOf(const QString &words) {
    QList<HistoryItem> events;
    DayReplay linking;
    QDate day = firstDay;
    qint64 seq = 0;
    const QRegularExpression word(
        QStringLiteral("^([itcraAdx])(\\d+)@(\\d+)(?:/(\\d+))?(?:[<>](\\d+))?$"));
    for (const QString &text : words.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        HistoryItem event;
        event.uid = {origin, ++seq};
        event.at = QDateTime(day, QTime(9, 0).addSecs(int(seq)));
        event.ms = event.at.toMSecsSinceEpoch();
        event.day = day;
        if (text == QLatin1String("D")) {
            day = day.addDays(1);
            continue;
        }
        if (text == QLatin1String("N")) {
            event.kind = HistoryItem::Kind::NewDay;
        } else {
            const QRegularExpressionMatch match = word.match(text);
            if (!match.hasMatch())
                qFatal("not an event: %s", qPrintable(text));
            const QChar kind = match.captured(1).front();
            event.ticket = quint16(match.captured(2).toUInt());
            const auto place = qint16(match.captured(3).toInt());
            event.remaining = match.captured(4).isEmpty() ? qint16(HistoryItem::none)
                                                          : qint16(match.captured(4).toInt());
            const bool namesQueue = !match.captured(5).isEmpty();
            if (namesQueue)
                event.queue = qint16(match.captured(5).toInt());
            if (kind == QLatin1Char('i')) {
                event.kind = HistoryItem::Kind::Issued;
                event.queue = place;
                event.issue = event.uid;
            } else if (kind == QLatin1Char('x')) {
                event.kind = HistoryItem::Kind::Transferred;
                event.counter = place;
                event.issue = linking.latestIssue(event.ticket);
            } else {
                event.counter = place;
                event.sent = kind == QLatin1Char('A') ? 0 : 1;
                const std::map<QChar, HistoryItem::Kind> kinds{
                    {QLatin1Char('t'), HistoryItem::Kind::Taken},
                    {QLatin1Char('c'), HistoryItem::Kind::Called},
                    {QLatin1Char('r'), HistoryItem::Kind::Repeated},
                    {QLatin1Char('a'), HistoryItem::Kind::Announced},
                    {QLatin1Char('A'), HistoryItem::Kind::Announced},
                    {QLatin1Char('d'), HistoryItem::Kind::Deleted}};
                event.kind = kinds.at(kind);
                const auto from = quint8(namesQueue ? event.queue : place);
                event.issue = event.kind == HistoryItem::Kind::Taken ||
                                      (event.kind == HistoryItem::Kind::Called && namesQueue)
                                  ? linking.takenIssue(event.ticket, from)
                              : event.kind == HistoryItem::Kind::Called
                                  ? linking.latestIssue(event.ticket)
                                  : linking.callIssue(event.ticket);
            }
        }
        linking.apply(event);
        events.append(event);
    }
    return events;
}

// "0:2,4 2:3": the waiting tickets of each queue that holds any.
QString waitingOf(const DayReplay &replay) {
    QStringList queues;
    for (size_t queue = 0; queue < replay.waiting().size(); ++queue) {
        QStringList tickets;
        for (const DayReplay::Waiting &waiting : replay.waiting()[queue])
            tickets << QString::number(waiting.ticket);
        if (!tickets.isEmpty())
            queues << QStringLiteral("%1:%2").arg(queue).arg(tickets.join(QLatin1Char(',')));
    }
    return queues.join(QLatin1Char(' '));
}

// "1@0/1": each pending call's ticket, counter and announcements left, in ticket order.
QString callsOf(const QList<DayQueues::Call> &calls) {
    QStringList words;
    for (const DayQueues::Call &call : calls)
        words << QStringLiteral("%1@%2/%3").arg(call.ticket).arg(call.counter).arg(call.remaining);
    return words.join(QLatin1Char(' '));
}

// "7=20260305-3 called@2x1": each ticket number's identity for the phone, and its call;
// "closed" once a clerk deleted it.
QString followedOf(const TodaysCalling &calling) {
    QStringList words;
    QList<quint16> tickets = calling.identities.keys();
    std::sort(tickets.begin(), tickets.end());
    for (const quint16 ticket : tickets) {
        QString word = QStringLiteral("%1=%2").arg(ticket).arg(calling.identities.value(ticket));
        if (const auto called = calling.called.constFind(ticket); called != calling.called.cend())
            word += QStringLiteral(" called@%1x%2").arg(called->counter).arg(called->rounds);
        if (calling.closed.contains(ticket))
            word += QStringLiteral(" closed");
        words << word;
    }
    return words.join(QLatin1Char(' '));
}
} // namespace

void TestDayReplay::replays_data() {
    QTest::addColumn<QString>("events");
    QTest::addColumn<QString>("waiting");
    // The calls a start takes up again: those with no announcement out yet.
    QTest::addColumn<QString>("resumed");
    QTest::addColumn<int>("next");
    QTest::addColumn<int>("callpos");
    QTest::addColumn<QString>("followed");

    QTest::newRow("issue, take, announce")
        << "i1@0 i2@0 i3@2 t1@0/2 a1@0/1 i4@0"
        << "0:2,4 2:3"
        << "" << 5 << 2 << "1=20260305-1 called@0x1 2=20260305-2 3=20260305-3 4=20260305-4";
    QTest::newRow("a call not yet announced comes back")
        << "i1@0 i2@1 t1@0/2 t2@1/2"
        << ""
        << "1@0/2 2@1/2" << 3 << 0 << "1=20260305-1 2=20260305-2";
    QTest::newRow("an announcement that did not go out counts the call down, calls nobody")
        << "i1@0 c1@0/2 A1@0/1"
        << "0:1"
        << "" << 2 << 2 << "1=20260305-1";
    QTest::newRow("a call by number deleted is gone; the queue stays as it was")
        << "i1@0 i2@0 c9@4/2 d9@4"
        << "0:1,2"
        << "" << 3 << 0 << "1=20260305-1 2=20260305-2";
    QTest::newRow("a take's call deleted before it went out: the ticket waits at the head")
        << "i1@0 i2@0 t1@0/2 d1@0"
        << "0:1,2"
        << "" << 3 << 0 << "1=20260305-1 2=20260305-2";
    QTest::newRow("asked again and counted down unsent, still a take's: undone")
        << "i1@0 i2@0 t1@0/2 r1@3/2 A1@3/1 d1@3"
        << "0:1,2"
        << "" << 3 << 2 << "1=20260305-1 2=20260305-2";
    QTest::newRow("a take's call counted down unsent comes back with its take")
        << "i1@0 i2@0 t1@0/2 A1@0/1"
        << "0:2"
        << "1@0/1" << 3 << 2 << "1=20260305-1 2=20260305-2";
    QTest::newRow("a take's call deleted once announced ends the ticket: the clerk closed it")
        << "i1@0 i2@0 t1@0/2 a1@0/1 d1@0"
        << "0:2"
        << "" << 3 << 2 << "1=20260305-1 called@0x1 closed 2=20260305-2";
    QTest::newRow("closed once all its announcements went out; called again, not closed")
        << "i1@0 t1@0/1 a1@0/0 d1@0 i2@0 c1@2/1 a1@2/0"
        << "0:2"
        << "" << 3 << 2 << "1=20260305-1 called@2x1 2=20260305-2";
    QTest::newRow("called by number from its queue and deleted: it still waits, not closed")
        << "i1@0 i2@0 c2@3/1 a2@3/0 d2@3"
        << "0:1,2"
        << "" << 3 << 3 << "1=20260305-1 2=20260305-2 called@3x1";
    QTest::newRow("undone, the ticket is taken again by its identity")
        << "i1@0 i2@0 t1@0/2 d1@0 t1@0/2"
        << "0:2"
        << "1@0/2" << 3 << 0 << "1=20260305-1 2=20260305-2";
    QTest::newRow("a call by number that names no queue leaves the queues as they are")
        << "i1@3 i2@3 c2@5/2"
        << "3:1,2"
        << "2@5/2" << 3 << 0 << "1=20260305-1 2=20260305-2";
    QTest::newRow("a take from another service's queue")
        << "i1@0 i2@1 i3@1 t2@0/2<1"
        << "0:1 1:3"
        << "2@0/2" << 4 << 0 << "1=20260305-1 2=20260305-2 3=20260305-3";
    QTest::newRow("a call by number takes a waiting ticket out of its queue")
        << "i1@0 i2@0 i3@0 c2@3/2<0 a2@3/1 t1@0/2"
        << "0:3"
        << "1@0/2" << 4 << 3 << "1=20260305-1 2=20260305-2 called@3x1 3=20260305-3";
    QTest::newRow("a call by number deleted before it went out: back at the head")
        << "i1@0 i2@0 c2@3/2<0 d2@3"
        << "0:2,1"
        << "" << 3 << 0 << "1=20260305-1 2=20260305-2";
    QTest::newRow("sent on after the call: at the other service's head, same identity")
        << "i1@0 i2@1 t1@0/2 a1@0/1 x1@0>1"
        << "1:1,2"
        << "" << 3 << 2 << "1=20260305-1 2=20260305-2";
    QTest::newRow("sent on before the call went out: the call ends")
        << "i1@0 t1@0/3 x1@0>2"
        << "2:1"
        << "" << 2 << 0 << "1=20260305-1";
    QTest::newRow("sent on, then called at the other service")
        << "i1@0 i2@1 t1@0/2 a1@0/1 x1@0>1 t1@1/2<1 a1@1/1"
        << "1:2"
        << "" << 3 << 2 << "1=20260305-1 called@1x1 2=20260305-2";
    QTest::newRow("a waiting ticket sent on moves")
        << "i1@0 i2@0 i3@4 x2@5>4"
        << "0:1 4:2,3"
        << "" << 4 << 0 << "1=20260305-1 2=20260305-2 3=20260305-3";
    QTest::newRow("sent on to no service: nothing changes") << "i1@0 t1@0/2 x1@0>9"
                                                            << ""
                                                            << "1@0/2" << 2 << 0 << "1=20260305-1";
    QTest::newRow("a clerk's repeat after the call is a call again")
        << "i1@0 t1@0/1 a1@0/0 r1@0/1 a1@0/0"
        << ""
        << "" << 2 << 2 << "1=20260305-1 called@0x2";
    QTest::newRow("numbers wrap after 999, the scheduler's position too")
        << "i998@1 i999@1 t999@1/1 a999@1/0"
        << "1:998"
        << "" << 1 << 0 << "998=20260305-1 999=20260305-2 called@1x1";
    QTest::newRow("a new day empties the queues; identities count on")
        << "i1@0 i2@1 t1@0/2 N i1@0"
        << "0:1"
        << "" << 2 << 0 << "1=20260305-3";
    QTest::newRow("the next calendar day starts empty; identities from 1")
        << "i1@0 i2@1 D i3@4"
        << "4:3"
        << "" << 4 << 0 << "3=20260306-1";
}

void TestDayReplay::replays() {
    QFETCH(QString, events);
    const DayReplay replay = DayReplay::of(eventsOf(events));
    QTEST(waitingOf(replay), "waiting");
    const DayQueues resumed = replay.queuesToResume();
    QTEST(callsOf(resumed.calls), "resumed");
    QTEST(int(resumed.ticketcounter), "next");
    QTEST(int(resumed.callpos), "callpos");
    QTEST(followedOf(replay.calling()), "followed");
    // The start's queues are the replay's own.
    QCOMPARE(resumed.waitingCount(), replay.waitingCount());
}

void TestDayReplay::aTakeRemovesTheTicketOfItsIdentity() {
    // Two tickets of one number wait in one queue (the numbers came round): a take
    // removes the one it names, whatever the number says.
    QList<HistoryItem> events = eventsOf(QStringLiteral("i5@0 i6@0 i5@0"));
    HistoryItem take;
    take.kind = HistoryItem::Kind::Taken;
    take.ticket = 5;
    take.counter = 0;
    take.remaining = 2;
    take.day = firstDay;
    take.uid = {origin, 10};
    take.issue = events[2].uid;
    events.append(take);
    const DayReplay replay = DayReplay::of(events);
    QCOMPARE(replay.waiting()[0].size(), 2);
    QCOMPARE(replay.waiting()[0][0].issue, events[0].uid);
    QCOMPARE(replay.waiting()[0][1].issue, events[1].uid);
    QCOMPARE(replay.calls().value(0).issue, events[2].uid);
}

void TestDayReplay::aStartGetsEveryIssueInOrderWithItsTime() {
    const QList<HistoryItem> events = eventsOf(QStringLiteral("i4@0 i5@1 t4@0/2 i6@1 N i1@2"));
    const DayQueues resumed = DayReplay::of(events).queuesToResume();
    // A new day forgets what came before it.
    QCOMPARE(resumed.issued, (QList<DayQueues::Issued>{{1, events[5].ms}}));
    const DayQueues before = DayReplay::of(events.first(4)).queuesToResume();
    QCOMPARE(before.issued,
             (QList<DayQueues::Issued>{{4, events[0].ms}, {5, events[1].ms}, {6, events[3].ms}}));
}

void TestDayReplay::theDayStateReadsBackEveryEvent() {
    DayState state;
    state.folder = QStringLiteral("803-1f2e");
    for (const HistoryItem &event :
         eventsOf(QStringLiteral("i1@0 i2@0 t1@0/2<0 A1@0/1 x1@0>3 N c9@4/2")))
        state.append(event);
    // Events of another origin (an earlier run) keep theirs.
    HistoryItem later = state.events.last();
    later.uid = {QUuid::createUuid(), 40};
    later.kind = HistoryItem::Kind::Deleted;
    later.remaining = HistoryItem::none;
    state.append(later);
    const std::optional<DayState> read = DayState::fromText(state.toText());
    QVERIFY(read);
    QCOMPARE(read->folder, state.folder);
    QCOMPARE(read->day, firstDay);
    QCOMPARE(read->events.size(), state.events.size());
    for (qsizetype i = 0; i < state.events.size(); ++i) {
        const HistoryItem &got = read->events[i];
        const HistoryItem &want = state.events[i];
        QCOMPARE(got.uid, want.uid);
        QCOMPARE(got.issue, want.issue);
        QCOMPARE(got.kind, want.kind);
        QCOMPARE(got.ticket, want.ticket);
        QCOMPARE(got.queue, want.queue);
        QCOMPARE(got.counter, want.counter);
        QCOMPARE(got.sent, want.sent);
        QCOMPARE(got.remaining, want.remaining);
        QCOMPARE(got.ms, want.ms);
        QCOMPARE(got.at, want.at);
    }
    // The next calendar day's first event starts the state afresh; the day before is kept
    // for the next start, which writes what the history lacks of it, and reads back.
    const qsizetype firstDaysEvents = state.events.size();
    HistoryItem tomorrow = later;
    tomorrow.uid.seq = 41;
    tomorrow.day = firstDay.addDays(1);
    state.append(tomorrow);
    QCOMPARE(state.events.size(), 1);
    QCOMPARE(state.day, firstDay.addDays(1));
    QCOMPARE(state.unfiled.size(), firstDaysEvents);
    const std::optional<DayState> past = DayState::fromText(state.toText());
    QVERIFY(past);
    QCOMPARE(past->unfiled.size(), firstDaysEvents);
    // One more night: only the day just ended is kept.
    HistoryItem dayAfter = tomorrow;
    dayAfter.uid.seq = 42;
    dayAfter.day = firstDay.addDays(2);
    state.append(dayAfter);
    QCOMPARE(state.unfiled.size(), 1);
    QCOMPARE(state.unfiled.first().uid.seq, 41);
}

void TestDayReplay::theDayStateKeepsEarlierDaysEventsAfterItsOwn_data() {
    QTest::addColumn<bool>("withClock");
    QTest::newRow("with the clock's line") << true;
    QTest::newRow("without it") << false;
}

void TestDayReplay::theDayStateKeepsEarlierDaysEventsAfterItsOwn() {
    QFETCH(bool, withClock);
    const QList<HistoryItem> events = eventsOf(QStringLiteral("i1@0 t1@0/2 D i1@1"));
    DayState state;
    state.folder = QStringLiteral("803-1f2e");
    state.unfiled = events.mid(0, 2);
    // The take of an earlier run: its origin is first named after the day's events.
    state.unfiled[1].uid.origin = QUuid::createUuid();
    state.append(events[2]);
    if (withClock)
        state.clock = ClockReading{{"0b5c5a3e-5d1f-4c1e-9a4b-3f1e2d3c4b5a", 5}, events[2].ms};
    const QByteArray text = state.toText();
    // A reader that stops at the end line, or at the clock's line after it, reads the day
    // as it did before the earlier days' events were kept.
    QVERIFY(text.indexOf("unfiled ") > text.indexOf(withClock ? "clock " : "end\r\n"));
    const std::optional<DayState> read = DayState::fromText(text);
    QVERIFY(read);
    QCOMPARE(read->day, firstDay.addDays(1));
    QCOMPARE(read->events.size(), 1);
    QCOMPARE(read->clock.has_value(), withClock);
    QCOMPARE(read->unfiled.size(), 2);
    for (qsizetype i = 0; i < 2; ++i) {
        QCOMPARE(read->unfiled[i].uid, state.unfiled[i].uid);
        QCOMPARE(read->unfiled[i].issue, state.unfiled[i].issue);
        QCOMPARE(read->unfiled[i].kind, state.unfiled[i].kind);
        QCOMPARE(read->unfiled[i].at, state.unfiled[i].at);
        QCOMPARE(read->unfiled[i].officeDay(), firstDay);
    }
    QCOMPARE(read->highestSeq(), events[2].uid.seq);
    // A damaged line of them keeps those before it, and the day itself.
    const std::optional<DayState> damaged =
        DayState::fromText(QByteArray(text).replace(" taken ", " fetched "));
    QVERIFY(damaged);
    QCOMPARE(damaged->events.size(), 1);
    QCOMPARE(damaged->unfiled.size(), 1);
}

void TestDayReplay::refusesText_data() {
    DayState state;
    state.folder = QStringLiteral("803-1f2e");
    for (const HistoryItem &event : eventsOf(QStringLiteral("i7@1 t7@1/2")))
        state.append(event);
    const QByteArray good = state.toText();
    QVERIFY(DayState::fromText(good));
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("an earlier format") << QByteArray(good).replace("state 2", "state 1");
    QTest::newRow("cut short") << good.left(good.indexOf("end"));
    QTest::newRow("no folder") << QByteArray(good).replace("folder 803-1f2e\r\n", "");
    QTest::newRow("not a number") << QByteArray(good).replace(" issued 7 ", " issued x ");
    QTest::newRow("unknown kind") << QByteArray(good).replace(" taken ", " fetched ");
    QTest::newRow("unknown origin") << QByteArray(good).replace("event 0 2", "event 5 2");
    QTest::newRow("events out of order") << QByteArray(good).replace("event 0 2", "event 0 1");
    QTest::newRow("no day") << QByteArray(good).replace("day 2026-03-05", "day 2026-13-05");
}

void TestDayReplay::refusesText() {
    QFETCH(QByteArray, text);
    QVERIFY(!DayState::fromText(text));
}

QTEST_GUILESS_MAIN(TestDayReplay)
#include "tst_dayreplay.moc"
