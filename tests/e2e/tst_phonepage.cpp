// SPDX-License-Identifier: GPL-3.0-or-later
// The phone page on the real programs: the unit simulator prints two tickets of one
// service, the server serves its web pages, and a clerk takes over TCP. The page's data
// follows ticket 2 from its place in the queue to its counter, back to the head of the
// queue when its take's call is deleted before it went out, to its counter again, and
// to its end when the clerk deletes the call that went out.
#include "common/terminalprotocol.h"
#include "phonepage.h"

#include <QtTest>

class PhonePage : public SystemFixture {
    Q_OBJECT

private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }
    void followsTicketFromQueueToCounter();

private:
    // What the clerk's terminal shows after its next poll: the next ticket and the
    // customers waiting (the status reply's bytes 4 to 9).
    QByteArray clerkSees() {
        QTest::qWait(300); // the server takes one message per chunk
        clerk.readAll();
        clerk.write(buildStatusRequest(0));
        if (!QTest::qWaitFor([this] { return clerk.bytesAvailable() >= 9; }, 5000))
            return {};
        const std::optional<StatusReply> reply = readStatusReply(clerk.readAll());
        return reply ? reply->next + reply->waiting : QByteArray();
    }

    PhonePageReader phone;
};

void PhonePage::followsTicketFromQueueToCounter() {
    QVERIFY(phone.serveFrom(folder.path()));
    startUnits({"--console", "--no-sound", "--press", "1,1"});
    if (QTest::currentTestFailed())
        return;
    systemrun::startServer(server, folder.path());
    if (QTest::currentTestFailed())
        return;

    // Both tickets printed: ticket 2 waits behind ticket 1 for service 1.
    QTRY_VERIFY_WITH_TIMEOUT(trace.contains(QRegularExpression("printed ticket +2 button 1")),
                             40000);
    QJsonObject status = phone.ticket(2);
    QCOMPARE(status["state"].toString(), "waiting");
    QCOMPARE(status["service"].toInt(), 1);
    QCOMPARE(status["name"].toString(), "Befizetés");
    QCOMPARE(status["ahead"].toInt(), 1);
    // No clerk terminal polls from counter 1 yet: nobody serves the queue, no estimate.
    QVERIFY(!status.contains("estimate"));
    QCOMPARE(phone.ticket(3)["state"].toString(), "unknown");

    // Counter 1 takes ticket 1: ticket 2 is next.
    QVERIFY2(connectClerk(), "the server's listener did not open");
    // The terminal polls first, as a real one does every second.
    clerk.write(buildStatusRequest(0));
    QTRY_VERIFY_WITH_TIMEOUT(clerk.bytesAvailable() > 0, 5000);
    clerk.readAll();

    // Counter 1 takes ticket 1: ticket 2 is next.
    clerk.write("NN0");
    QTRY_COMPARE_WITH_TIMEOUT(phone.ticket(2)["ahead"].toInt(-1), 0, 5000);
    // The day's first take: the estimate starts from the starting 90 s, all of it left of
    // ticket 1's service, then ticket 2's call: 92 s, about 2 minutes.
    QCOMPARE(phone.ticket(2)["estimate"].toInt(), 2);
    // Called once its call has gone out to the display units, about 2 s after the take.
    QTRY_COMPARE_WITH_TIMEOUT(phone.ticket(1)["label"].toString(), "1. pult", 10000);
    QVERIFY(trace.contains(QRegularExpression("display call +1 -> counter 1")));

    // The clerk takes ticket 2 and deletes the call at once ("Törlés a sorból"), before it
    // went out: the take is undone, ticket 2 waits at the head of its queue again and is
    // not called.
    QTest::qWait(1000); // the server takes one message per chunk
    clerk.write("NN0");
    QCOMPARE(clerkSees(), QByteArray("---  0")); // nobody waits: ticket 2 is taken
    // Taken, not yet called: next, within a minute.
    status = phone.ticket(2);
    QCOMPARE(status["ahead"].toInt(-1), 0);
    QCOMPARE(status["estimate"].toInt(-1), 0);
    clerk.write(buildDeleteCallRequest(0, "2"));
    QCOMPARE(clerkSees(), QByteArray("  2  1")); // ticket 2 waits, and is the next
    QCOMPARE(phone.ticket(2)["state"].toString(), "waiting");
    QCOMPARE(phone.ticket(2)["ahead"].toInt(-1), 0);
    QTest::qWait(2500); // past the run the take had brought
    QVERIFY(!trace.contains(QRegularExpression("display call +2 -> counter")));
    QCOMPARE(phone.ticket(2)["ahead"].toInt(-1), 0);

    // And then ticket 2 taken again: the page shows its counter.
    QTest::qWait(1000);
    clerk.write("NN0");
    QTRY_COMPARE_WITH_TIMEOUT(phone.ticket(2)["state"].toString(), "called", 10000);
    status = phone.ticket(2);
    QCOMPARE(status["counter"].toInt(), 1);
    QCOMPARE(status["label"].toString(), "1. pult");
    QCOMPARE(status["service"].toInt(), 1);
    QVERIFY(!status.contains("ahead"));

    // Once its call went out, the clerk deletes it: the ticket is over, and its phone says
    // the clerk closed it, neither that it is called nor that nobody knows it.
    QTest::qWait(1000);
    clerk.write(buildDeleteCallRequest(0, "2"));
    QTRY_COMPARE_WITH_TIMEOUT(phone.ticket(2)["state"].toString(), "closed", 5000);
    QCOMPARE(phone.ticket(2)["name"].toString(), "Befizetés");
    QVERIFY(phone.page(2).contains("<p id=\"closed\">Az ügyintéző lezárta ezt a sorszámot.</p>"));

    clerk.abort();
    QVERIFY2(stopProcess(server), "the server did not close cleanly");
    QVERIFY2(stopProcess(units), "the units did not close cleanly");
}

QTEST_MAIN(PhonePage)
#include "tst_phonepage.moc"
