// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/codepage.h"
#include "server/core/dayqueues.h"
#include "server/core/officenames.h"
#include "server/server.h"
#include "server/web/webserver.h"
#include "server/web/websettings.h"
#include "support/scriptedprompts.h"
#include "support/server/fakeserialport.h"

#include <cmath>
#include <memory>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QtTest>

// The phone page and the estimated waits of a running server, asked over real loopback
// HTTP: the ticket's state as the queues and the clerks change it, the numbers that come
// round, the board's estimate as takes come and time passes, the day's takes and calls
// back after a restart, and the answers to good and bad numbers.
class TestTicketPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void answersTicketPages_data();
    void answersTicketPages();
    void followsWaitingCalledClosedAndUnknownTickets();
    void numberIssuedAgainWaitsAgain();
    void boardEstimatesFromTheFirstTicketAndWhileNobodyIsCalled();
    void aServiceIsServedByAnyCounterThatServesIt();
    void restartTodayKeepsTakesAndCalls();
    void boardShowsARepeatWhileItIsItsCountersLatestCall();

private:
    void startServer();
    // Issues a ticket into `queue` as the printer's poll does; returns its number.
    quint16 issue(quint8 queue);
    // The counter takes the next ticket of its queue at `second` from `morning`.
    void take(quint8 counter, int second);
    // A clerk's call by number, repeat or deletion, as the terminal service makes it.
    void command(TerminalRequest::Kind kind, quint16 ticket, quint8 counter);
    // The scheduler sends the next pending call to the display units.
    void sendCall();
    // The ticket's JSON, asked by number alone or by number and identity.
    QJsonObject ticket(int number, const QString &identity = {});
    int status(const QString &path, QByteArray *contentType = nullptr,
               const QByteArray &method = "GET");

    const QDateTime morning{QDate(2026, 3, 5), QTime(9, 0)};
    QDateTime now = morning;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<ScriptedPrompts> prompts;
    std::unique_ptr<FakeSerialPort> port;
    std::unique_ptr<Server> server;
    std::unique_ptr<WebServer> web;
    QNetworkAccessManager network;
};

void TestTicketPage::init() {
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    QFile buttons(dir->filePath("buttontext.txt"));
    QVERIFY(buttons.open(QIODevice::WriteOnly));
    for (int button = 0; button < 8; ++button)
        buttons.write(toCodepage(QStringLiteral("Szolgáltatás %1").arg(button + 1)) + "\r\n\r\n");
    buttons.write("Hivatal\r\n\r\n\r\n");
    buttons.close();
    QFile names(dir->filePath("irodak.txt"));
    QVERIFY(names.open(QIODevice::WriteOnly));
    names.write(QByteArray("Pult\r\n").repeated(8));
    names.close();
    now = morning;
    startServer();
}

void TestTicketPage::cleanup() {
    web.reset();
    if (server)
        server->shutdown();
    server.reset();
}

void TestTicketPage::startServer() {
    prompts = std::make_unique<ScriptedPrompts>();
    port = std::make_unique<FakeSerialPort>();
    server = std::make_unique<Server>(dir->path(), *prompts, *port);
    // The office's one clock, which the queues' issue times are read from too.
    server->cycle.clock = [this] {
        return now;
    };
    server->history.clock = server->cycle.clock;
    server->start();
    QCOMPARE(prompts->errors, QStringList());
    // A clerk terminal polls from every counter.
    for (int counter = 0; counter < TerminalLiveness::counterCount; ++counter)
        server->terminals.liveness.markAlive(counter);
    web = std::make_unique<WebServer>(*server);
    WebSettings settings;
    settings.address = QHostAddress::LocalHost;
    QString error;
    QVERIFY2(web->listen(settings, error), qPrintable(error));
}

quint16 TestTicketPage::issue(quint8 queue) {
    // As the cycle issues a ticket: the history records it, the pages hear of it.
    const quint32 queued = server->queues.setinfifo(queue);
    server->cycle.recordIssued(queue, queued, true);
    Q_EMIT server->cycle.ticketIssued(queue, queued, true);
    return quint16(queued & 0xFFFF);
}

void TestTicketPage::take(quint8 counter, int second) {
    now = morning.addSecs(second);
    server->queues.getfromfifo(counter);
}

void TestTicketPage::command(TerminalRequest::Kind kind, quint16 ticket, quint8 counter) {
    if (kind == TerminalRequest::Kind::DeleteCall)
        server->queues.deleteCall(ticket);
    else
        server->queues.armCall(ticket, counter);
    Q_EMIT server->terminals.callCommanded(kind, ticket, counter);
}

void TestTicketPage::sendCall() {
    const int sent = port->written.size();
    server->cycle.sendnextcalling();
    QVERIFY(port->written.size() > sent);
    port->deliver(QByteArray("!CENTRAL*\x00", 10)); // the displays show it
}

// The pages get each new state of the tickets through their own thread, a moment after the
// change: the checks that follow a change ask again until it has arrived (QTRY_).
QJsonObject TestTicketPage::ticket(int number, const QString &identity) {
    QString address =
        QStringLiteral("http://127.0.0.1:%1/ticket.json?n=%2").arg(web->port()).arg(number);
    if (!identity.isEmpty())
        address += QStringLiteral("&id=") + identity;
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(address))));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    if (!finished.wait(5000))
        return {};
    return QJsonDocument::fromJson(reply->readAll()).object();
}

int TestTicketPage::status(const QString &path, QByteArray *contentType, const QByteArray &method) {
    QNetworkRequest request(
        QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(web->port()).arg(path)));
    std::unique_ptr<QNetworkReply> reply(method == "HEAD" ? network.head(request)
                                                          : network.get(request));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    if (!finished.wait(5000))
        return 0;
    if (contentType)
        *contentType = reply->rawHeader("Content-Type") + "|" + reply->readAll();
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

void TestTicketPage::answersTicketPages_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QByteArray>("contains");

    QTest::newRow("form without a number") << "/ticket" << 200 << QByteArray("name=\"n\"");
    QTest::newRow("form, empty number") << "/ticket?n=" << 200 << QByteArray("name=\"n\"");
    QTest::newRow("page of a number")
        << "/ticket?n=17" << 200 << QByteArray("<div id=\"number\" data-id=\"\">17</div>");
    QTest::newRow("leading zeros")
        << "/ticket?n=007" << 200 << QByteArray("<div id=\"number\" data-id=\"\">7</div>");
    QTest::newRow("page of a ticket's identity")
        << "/ticket?n=17&id=20260305-3" << 200
        << QByteArray("<div id=\"number\" data-id=\"20260305-3\">17</div>");
    QTest::newRow("not an identity") << "/ticket?n=17&id=2026-03-05%3Cb%3E" << 400
                                     << QByteArray("Nem jegyazonosító: 2026-03-05&lt;b&gt;");
    QTest::newRow("not a number: the form again, saying why")
        << "/ticket?n=abc" << 400 << QByteArray("Nem sorszám (1–999): abc</p>");
    QTest::newRow("the form again has the form")
        << "/ticket?n=abc" << 400 << QByteArray("name=\"n\"");
    QTest::newRow("highest number") << "/ticket.json?n=999" << 200
                                    << QByteArray("application/json|{\"state\":\"unknown\","
                                                  "\"ticket\":999}");
    QTest::newRow("zero") << "/ticket?n=0" << 400 << QByteArray("Hibás sorszám");
    QTest::newRow("above 999") << "/ticket.json?n=1000" << 400 << QByteArray("Hibás sorszám");
    QTest::newRow("four digits") << "/ticket?n=0017" << 400 << QByteArray("Hibás sorszám");
    QTest::newRow("negative") << "/ticket.json?n=-5" << 400 << QByteArray("Hibás sorszám");
    QTest::newRow("plus sign") << "/ticket.json?n=%2B5" << 400 << QByteArray("Hibás sorszám");
    QTest::newRow("not a number, escaped") << "/ticket?n=%3Cb%3E" << 400 << QByteArray("&lt;b&gt;");
    QTest::newRow("JSON without a number") << "/ticket.json" << 400 << QByteArray("Hibás sorszám");
    QTest::newRow("JSON, empty number") << "/ticket.json?n=" << 400 << QByteArray("Hibás sorszám");
}

void TestTicketPage::answersTicketPages() {
    QFETCH(QString, path);
    QFETCH(int, expected);
    QFETCH(QByteArray, contains);

    QByteArray answer;
    QCOMPARE(status(path, &answer), expected);
    QVERIFY2(answer.contains(contains), answer.constData());
    QCOMPARE(status(path, nullptr, "HEAD"), expected);
}

void TestTicketPage::followsWaitingCalledClosedAndUnknownTickets() {
    using Kind = TerminalRequest::Kind;
    QCOMPARE(issue(0), quint16(1));
    QCOMPARE(issue(0), quint16(2));
    QCOMPARE(issue(4), quint16(3));
    // The first tickets of the day already have an estimate, from the starting 90 s.
    QTRY_COMPARE(ticket(2), QJsonDocument::fromJson(R"({"ticket":2,"state":"waiting","service":1,
                                     "name":"Szolgáltatás 1","ahead":1,"estimate":2,
                                     "id":"20260305-2"})")
                                .object());
    QTRY_COMPARE(ticket(3)["service"].toInt(), 5);
    QTRY_COMPARE(ticket(3)["ahead"].toInt(), 0);

    // Counter 1 takes ticket 1: next in line, within a minute, until its call goes out,
    // then called there.
    take(0, 60);
    QTRY_COMPARE(ticket(1), QJsonDocument::fromJson(R"({"ticket":1,"state":"waiting","service":1,
                                     "name":"Szolgáltatás 1","ahead":0,"estimate":0,
                                     "id":"20260305-1"})")
                                .object());
    sendCall();
    QTRY_COMPARE(ticket(1), QJsonDocument::fromJson(R"({"ticket":1,"state":"called","service":1,
                                     "name":"Szolgáltatás 1","counter":1,"label":"1. pult",
                                     "rounds":1,"id":"20260305-1"})")
                                .object());
    QTRY_COMPARE(ticket(2)["ahead"].toInt(), 0);

    // Counter 4 calls ticket 2 by its number and deletes the call before it goes out: the
    // units never showed it, so ticket 2 still waits in its queue.
    command(Kind::CallNumber, 2, 3);
    command(Kind::DeleteCall, 2, 3);
    server->cycle.sendnextcalling();
    QTRY_COMPARE(ticket(2)["state"].toString(), "waiting");
    QCOMPARE(ticket(2)["ahead"].toInt(), 0);
    // Called again and sent: called there, though still in its queue.
    command(Kind::CallNumber, 2, 3);
    sendCall();
    QTRY_COMPARE(ticket(2)["state"].toString(), "called");
    QTRY_COMPARE(ticket(2)["label"].toString(), "4. pult");
    QTRY_COMPARE(ticket(2)["service"].toInt(), 1);
    // Counter 1 repeats ticket 1's call: a second round, which rings the phone again.
    command(Kind::RepeatCall, 1, 0);
    sendCall();
    QTRY_COMPARE(ticket(1)["rounds"].toInt(), 2);
    // Counter 1 deletes ticket 1's call once it went out: the ticket is over, and its
    // phone says the clerk closed it. Ticket 2, called by number from its queue, is not.
    command(Kind::DeleteCall, 1, 0);
    QTRY_COMPARE(ticket(1), QJsonDocument::fromJson(R"({"ticket":1,"state":"closed","service":1,
                                     "name":"Szolgáltatás 1","id":"20260305-1"})")
                                .object());
    QCOMPARE(ticket(2)["state"].toString(), "called");
    // A number not issued today, called by number: its counter, no service.
    command(Kind::CallNumber, 77, 2);
    sendCall();
    QTRY_COMPARE(ticket(77), QJsonDocument::fromJson(R"({"ticket":77,"state":"called","counter":3,
                                     "label":"3. pult","rounds":1})")
                                 .object());
    // Deleting a call of a waiting ticket changes nothing; a number never issued is unknown.
    command(Kind::DeleteCall, 3, 4);
    QTRY_COMPARE(ticket(3)["state"].toString(), "waiting");
    QTRY_COMPARE(ticket(4), QJsonDocument::fromJson(R"({"ticket":4,"state":"unknown"})").object());
}

void TestTicketPage::numberIssuedAgainWaitsAgain() {
    DayQueues numbering;
    numbering.ticketcounter = 7;
    server->queues.restore(numbering);
    QCOMPARE(issue(0), quint16(7));
    take(0, 30);
    sendCall();
    QTRY_COMPARE(ticket(7)["state"].toString(), "called");
    const QString first = ticket(7)["id"].toString();
    QCOMPARE(ticket(7, first)["state"].toString(), "called");

    // The numbers come round to 7 again: the new ticket 7 waits for service 3.
    server->queues.restore(numbering);
    QCOMPARE(issue(2), quint16(7));
    QTRY_COMPARE(ticket(7)["service"].toInt(), 3);
    const QJsonObject again = ticket(7);
    QCOMPARE(again["state"].toString(), "waiting");
    QCOMPARE(again["ahead"].toInt(), 0);
    // The phone that follows the first ticket 7 is told it has expired, not shown the new
    // one; so is a phone left on a ticket of another day.
    QVERIFY(again["id"].toString() != first);
    QCOMPARE(ticket(7, first),
             QJsonDocument::fromJson(R"({"ticket":7,"state":"expired"})").object());
    QCOMPARE(ticket(7, again["id"].toString())["state"].toString(), "waiting");
    QCOMPARE(ticket(7, "20260304-1")["state"].toString(), "expired");
}

void TestTicketPage::aServiceIsServedByAnyCounterThatServesIt() {
    // Counter 2 serves services 1 and 2, counter 1 service 3 (beside counter 3, as all
    // the others their own); only counter 2 polls.
    CounterRouting routing;
    routing.services[0] = {{2, false}};
    routing.services[1] = {{0, false}, {1, false}};
    server->queues.setRouting(routing);
    for (int tick = 0; tick < TerminalLiveness::reloadTicks; ++tick)
        server->terminals.liveness.countDown();
    server->terminals.liveness.markAlive(1);
    TicketFollower follower(*server);
    follower.setStartingServiceMs(WebSettings().serviceSeconds * 1000);
    BoardState board(*server, follower);
    for (const quint8 queue : {0, 1, 2})
        issue(queue);
    // Counter 2 takes service 1's ticket: the pace is service 1's.
    take(1, 60);
    QCOMPARE(server->queues.callEntry(1).takenFrom, quint8(0));
    board.refreshWaiting();
    // Service 1 has a clerk, though counter 1 does not poll; service 3 has none.
    QVERIFY(board.estimate(0) >= 0);
    QCOMPARE(board.estimate(2), -1);
    // The board says who serves each service.
    const QJsonArray services =
        QJsonDocument::fromJson(board.json(OfficeNames::from(server->texts)))["services"].toArray();
    QCOMPARE(services[0]["counters"].toArray(), QJsonArray{2});
    QCOMPARE(services[2]["counters"].toArray(), (QJsonArray{1, 3}));
    QCOMPARE(services[3]["counters"].toArray(), QJsonArray{4});
    // A table saved on the settings page is on the board at once.
    QSignalSpy changed(&board, &BoardState::changed);
    server->counters.grid.setCell(1, 4, "4,5");
    QVERIFY(server->counters.save());
    QCOMPARE(changed.size(), 1);
    const QJsonArray saved =
        QJsonDocument::fromJson(board.json(OfficeNames::from(server->texts)))["services"].toArray();
    QCOMPARE(saved[3]["counters"].toArray(), (QJsonArray{4}));
    QCOMPARE(saved[4]["counters"].toArray(), (QJsonArray{4, 5}));
}

void TestTicketPage::boardEstimatesFromTheFirstTicketAndWhileNobodyIsCalled() {
    TicketFollower follower(*server);
    follower.setStartingServiceMs(WebSettings().serviceSeconds * 1000);
    BoardState board(*server, follower);
    for (int i = 0; i < 6; ++i)
        issue(0);
    issue(1);
    // Takes of queue 1 a minute apart with customers behind each: service times of 60 s.
    take(0, 0);
    take(0, 60);
    take(0, 120);
    // Two service times of today beside the starting 56, 90 and 146 s, a whole one left of the
    // customer just taken; 3 ahead of a new ticket. Ticket 6 (2 ahead) has one too.
    QCOMPARE(board.estimate(0), 5);
    QTRY_VERIFY(ticket(6).contains("estimate"));
    take(0, 180);
    // Tickets 5 and 6 wait behind the customer just taken: three of today's 60 s beside
    // the starting 56, 90 and 146 s, about 72 s each (3.6 min for a new ticket).
    QCOMPARE(board.estimate(0), 4);
    // Ticket 5, next in line, waits for the customer just taken: a service, about 1 min.
    QTRY_COMPARE(ticket(5)["estimate"].toInt(), 1);
    // Queue 2's ticket has waited 3 min untaken by a clerk who took nobody today: busy
    // since it came, as long again to come, then a service for it.
    QCOMPARE(board.estimate(1), 4);
    const QJsonArray services =
        QJsonDocument::fromJson(board.json(OfficeNames::from(server->texts)))["services"].toArray();
    QCOMPARE(services[0]["estimate"].toInt(), 4);
    QCOMPARE(services[1]["estimate"].toInt(), 4);

    // A minute on, the customer at the counter has less left; the board's refresh
    // shows the shorter wait, and the phone page's time runs on by itself.
    QSignalSpy changed(&board, &BoardState::changed);
    now = morning.addSecs(240);
    board.refreshWaiting();
    QCOMPARE(changed.size(), 1);
    QCOMPARE(board.estimate(0), 3);
    // Still nobody called at queue 2: its estimate grows.
    QCOMPARE(board.estimate(1), 5);
    board.refreshWaiting();
    QCOMPARE(changed.size(), 1); // nothing changed: nothing published

    // Counter 1's terminal stops polling: nobody serves queue 1, so no estimate is shown,
    // on the board or on the phone (at its next change).
    for (int tick = 0; tick < TerminalLiveness::reloadTicks; ++tick)
        server->terminals.liveness.countDown();
    board.refreshWaiting();
    QCOMPARE(board.estimate(0), -1);
    issue(1);
    QTRY_VERIFY(!ticket(6).contains("estimate"));
    // Communication starts again: every counter gets a full countdown, but no terminal
    // has polled since they lapsed, so nobody serves either queue until one does.
    server->terminals.liveness.reload();
    board.refreshWaiting();
    QCOMPARE(board.estimate(0), -1);
    QCOMPARE(board.estimate(1), -1);
    server->terminals.liveness.markAlive(0);
    board.refreshWaiting();
    QVERIFY(board.estimate(0) >= 0);
    QCOMPARE(board.estimate(1), -1);
}

void TestTicketPage::restartTodayKeepsTakesAndCalls() {
    for (int i = 0; i < 5; ++i)
        issue(3);
    for (int second : {0, 100, 200, 300}) {
        take(3, second);
        sendCall();
    }
    const TicketSnapshot before = web->ticketFollower().snapshot();
    QVERIFY(!before.pace.service.empty());
    QVERIFY(server->history.flush(5000));

    web.reset();
    server->shutdown();
    server.reset();
    now = morning.addSecs(330);
    startServer();
    const TicketSnapshot after = web->ticketFollower().snapshot();
    QCOMPARE(after.office.clerks[3].lastTakeMs, before.office.clerks[3].lastTakeMs);
    QCOMPARE(after.pace.service.median(), before.pace.service.median());
    QTRY_COMPARE(ticket(4)["label"].toString(), "4. pult");
    QTRY_COMPARE(ticket(4)["service"].toInt(), 4);
    // The board shows the calls that went out before the stop again, the newest on top.
    QList<quint16> shown;
    for (const BoardState::Call &call : web->board().calls())
        shown.append(call.ticket);
    QCOMPARE(shown, (QList<quint16>{4, 3, 2, 1}));
    QTRY_COMPARE(ticket(5)["ahead"].toInt(), 0);
    QTRY_COMPARE(ticket(5)["estimate"].toInt(), 1);
    // The tickets keep their identities: a phone that followed one still does.
    QCOMPARE(ticket(5)["id"].toString(), "20260305-5");

    // A new day started by the operator forgets them: the starting 90 s again.
    server->startNewDay();
    QCOMPARE(web->ticketFollower().snapshot().office.clerks[3].lastTakeMs, 0);
    QCOMPARE(web->ticketFollower().snapshot().pace.service.median(), 90000);
    QTRY_COMPARE(ticket(4)["state"].toString(), "unknown");
    QVERIFY(web->board().calls().isEmpty());
}

void TestTicketPage::boardShowsARepeatWhileItIsItsCountersLatestCall() {
    issue(2);
    issue(0);
    issue(0);
    take(2, 0); // counter 3's ticket 1
    sendCall();
    take(0, 10);
    sendCall();
    command(TerminalRequest::Kind::RepeatCall, 2, 0);
    sendCall();
    const auto rows = [this] {
        QStringList shown;
        for (const BoardState::Call &call : web->board().calls())
            shown << QStringLiteral("%1@%2%3")
                         .arg(call.ticket)
                         .arg(call.counter + 1)
                         .arg(call.repeat ? QStringLiteral(" ismét") : QString());
        return shown;
    };
    QCOMPARE(rows(), (QStringList{"2@1", "2@1 ismét", "1@3"}));
    // Counter 1 calls ticket 3: ticket 2's repeat is not its latest call any more.
    take(0, 20);
    sendCall();
    QCOMPARE(rows(), (QStringList{"3@1", "2@1", "1@3"}));
}

QTEST_MAIN(TestTicketPage)
#include "tst_ticketpage.moc"
