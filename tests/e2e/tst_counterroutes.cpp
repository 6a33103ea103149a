// SPDX-License-Identifier: GPL-3.0-or-later
// Counters serving the services pultok.txt gives them, on the real programs: the unit
// simulator prints four tickets of two services, the real server calls them for clerks
// speaking over loopback TCP. Counter 1 serves services 1 and 2 and takes the oldest of
// both; counter 2 serves service 2 beside it, each called to its own counter; a call by
// number takes its ticket out of its queue, so no take calls it again; a customer sent
// on waits at the head of the other service with his number and his phone page, across
// a power cut, and is called from there. A terminal that knows nothing of routes (it
// sends what terminals always sent) works as before. A priority service goes first under
// a steady stream of its customers only until another customer of the counter has
// waited the office's limit.
#include "common/terminalprotocol.h"
#include "systemrun.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QtTest>

class CounterRoutes : public SystemFixture {
    Q_OBJECT

private slots:
    void initTestCase();
    void init() { setUp(); }
    void cleanup() { tearDown(); }
    void countersServeTheirServicesAndSendCustomersOn();
    void priorityGoesFirstWithinTheOfficesLimit();

private:
    // The counter's status reply, whole.
    QByteArray status(int counter) {
        QTest::qWait(300); // the server takes the command before the question
        return systemrun::exchange(clerk, buildStatusRequest(counter), 9);
    }
    void send(const QByteArray &request) {
        QTest::qWait(300);
        clerk.write(request);
        clerk.flush();
    }
    QJsonObject phonePage(int ticket) {
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(
            QStringLiteral("http://127.0.0.1:%1/ticket.json?n=%2").arg(webPort).arg(ticket)))));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        if (!finished.wait(5000) || reply->error() != QNetworkReply::NoError)
            return {};
        return QJsonDocument::fromJson(reply->readAll()).object();
    }
    // A ticket of the service from the kiosk's press, its number; 0 when none came.
    int pressKiosk(int service) {
        for (int attempt = 0; attempt < 20; ++attempt) {
            QNetworkRequest request(
                QUrl(QStringLiteral("http://127.0.0.1:%1/kiosk/press").arg(webPort)));
            request.setHeader(QNetworkRequest::ContentTypeHeader,
                              "application/x-www-form-urlencoded");
            std::unique_ptr<QNetworkReply> reply(
                network.post(request, "button=" + QByteArray::number(service)));
            QSignalSpy finished(reply.get(), &QNetworkReply::finished);
            if (!finished.wait(5000))
                return 0;
            // One press a second: a sooner one is refused and asked again.
            if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 429) {
                QTest::qWait(200);
                continue;
            }
            return QJsonDocument::fromJson(reply->readAll()).object()["ticket"].toInt();
        }
        return 0;
    }
    void writeFile(const QString &name, const QByteArray &bytes) {
        QFile file(QDir(folder.path()).filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QNetworkAccessManager network;
    quint16 webPort = 0;
};

void CounterRoutes::initTestCase() {
#ifdef SANITIZED_BUILD
    QSKIP("skipped: the office's routes are a matter of behaviour over 40 s of printing; the "
          "queues' and requests' own tests run under the sanitizers");
#endif
}

void CounterRoutes::countersServeTheirServicesAndSendCustomersOn() {
    webPort = systemrun::freeLoopbackPort();
    writeFile("web.ini",
              "[web]\r\nport=" + QByteArray::number(webPort) + "\r\naddress=127.0.0.1\r\n");
    writeFile("pultok.txt", "1,2\r\n2\r\n");
    // Tickets 1 and 3 for service 2, 2 and 4 for service 1.
    startOffice({"--console", "--no-sound", "--press", "2,1,2,1"});
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(trace.contains(QRegularExpression("printed ticket +4 button 1")),
                             50000);

    // Counter 1 sees everyone it serves, counter 2 its one service, counter 4 (its own
    // service, as every counter without a line) nobody.
    QCOMPARE(status(0), QByteArray("ST\0  1  4", 9));
    QCOMPARE(status(1), QByteArray("ST\0  1  2", 9));
    QCOMPARE(status(3), QByteArray("ST\0---  0", 9));

    // Counter 1 takes the oldest of both services: ticket 1 of service 2, not its own 2.
    send(buildNextCustomerRequest(0));
    QTRY_COMPARE_WITH_TIMEOUT(callsOf(1), QList<int>{1}, 10000);
    // Counter 2 serves service 2 beside it: the next one goes to counter 2.
    send(buildNextCustomerRequest(1));
    QTRY_COMPARE_WITH_TIMEOUT(callsOf(3), QList<int>{2}, 10000);
    // Counter 3 calls ticket 4 by its number: it leaves service 1's queue.
    send(buildCallNumberRequest(2, 4));
    QTRY_COMPARE_WITH_TIMEOUT(callsOf(4), QList<int>{3}, 10000);
    QCOMPARE(status(0), QByteArray("ST\0  2  1", 9));

    // Counter 2 sends its customer (ticket 3) on to service 1: he heads its queue, with
    // his number and his phone page.
    const QString identity = phonePage(3)["id"].toString();
    QVERIFY(!identity.isEmpty());
    send(buildTransferRequest(1, 1, "  3"));
    QCOMPARE(status(0), QByteArray("ST\0  3  2", 9));
    QJsonObject page = phonePage(3);
    QCOMPARE(page["state"].toString(), "waiting");
    QCOMPARE(page["service"].toInt(), 1);
    QCOMPARE(page["ahead"].toInt(-1), 0);
    QCOMPARE(page["id"].toString(), identity);

    // A power cut: the start gives back where everyone waits.
    server.kill();
    QVERIFY(server.waitForFinished(5000));
    serverOutput += server.readAll();
    systemrun::startServer(server, folder.path());
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(connectClerk(), "the server's listener did not open again");
    QCOMPARE(status(0), QByteArray("ST\0  3  2", 9));
    QCOMPARE(status(1), QByteArray("ST\0---  0", 9));

    // Counter 1 calls the customer sent on before service 1's own waiting one.
    send(buildNextCustomerRequest(0));
    QTRY_COMPARE_WITH_TIMEOUT(callsOf(3), (QList<int>{2, 1}), 10000);
    page = phonePage(3);
    QCOMPARE(page["state"].toString(), "called");
    QCOMPARE(page["counter"].toInt(), 1);
    QCOMPARE(page["id"].toString(), identity);
    send(buildNextCustomerRequest(0));
    QTRY_COMPARE_WITH_TIMEOUT(callsOf(2), QList<int>{1}, 10000);

    // Everyone was called once to a counter that serves his service, ticket 3 once more
    // after he was sent on; the ticket called by number was never taken again.
    send(buildNextCustomerRequest(0));
    send(buildNextCustomerRequest(1));
    QCOMPARE(status(0), QByteArray("ST\0---  0", 9));
    QTest::qWait(2500); // past the run a take would have brought
    QCOMPARE(callsOf(1), QList<int>{1});
    QCOMPARE(callsOf(2), QList<int>{1});
    QCOMPARE(callsOf(3), (QList<int>{2, 1}));
    QCOMPARE(callsOf(4), QList<int>{3});

    clerk.abort();
    QVERIFY2(stopProcess(server), "the server did not close cleanly");
    QVERIFY2(stopProcess(units), "the units did not close cleanly");
}

void CounterRoutes::priorityGoesFirstWithinTheOfficesLimit() {
    webPort = systemrun::freeLoopbackPort();
    writeFile("web.ini", "[web]\r\nport=" + QByteArray::number(webPort) +
                             "\r\naddress=127.0.0.1\r\n[kiosk]\r\naddresses=127.0.0.1\r\n");
    // Counter 1 serves service 1 and, first, service 2; nobody waits more than 12 s
    // because of service 2.
    constexpr qint64 limitMs = 12000;
    writeFile("pultok.txt", "1,2!\r\n!0:12\r\n");
    // The printer unit issues ticket 1 for service 3, which counter 1 does not serve; the
    // kiosk issues the rest, one a second.
    startOffice({"--console", "--no-sound", "--press", "3"});
    if (QTest::currentTestFailed())
        return;
    // The folder keeps the day of the case before: numbers go on from there.
    QElapsedTimer sinceFirst;
    const int first = pressKiosk(1);
    QVERIFY(first > 1);
    sinceFirst.start();
    const auto ticket = [first](int nth) {
        return first + nth;
    };
    const auto counterOne = [&](int next, int waiting) {
        return "ST" + QByteArray(1, '\0') + QByteArray::number(ticket(next)).rightJustified(3) +
               QByteArray::number(waiting).rightJustified(3);
    };
    QCOMPARE(pressKiosk(2), ticket(1));
    QCOMPARE(pressKiosk(2), ticket(2));

    // Within the limit the priority tickets go first, although the first ticket is older.
    send(buildNextCustomerRequest(0));
    QCOMPARE(status(0), counterOne(2, 2));
    QCOMPARE(pressKiosk(2), ticket(3));
    send(buildNextCustomerRequest(0));
    QCOMPARE(status(0), counterOne(3, 2));
    QVERIFY2(sinceFirst.elapsed() < limitMs,
             "the takes came after the limit: the machine was too slow for this case");
    QCOMPARE(pressKiosk(2), ticket(4));

    // Past the limit the first ticket goes before the priority tickets still waiting,
    // and before one newer than the limit.
    QTest::qWait(int(limitMs - sinceFirst.elapsed()) + 500);
    QCOMPARE(pressKiosk(2), ticket(5));
    QCOMPARE(status(0), counterOne(0, 4));
    send(buildNextCustomerRequest(0));
    // Then the priority service again, from its oldest.
    QCOMPARE(status(0), counterOne(3, 3));
    send(buildNextCustomerRequest(0));
    QCOMPARE(status(0), counterOne(4, 2));

    // Each was announced once, to counter 1, in the order taken.
    const QList<int> taken{ticket(1), ticket(2), ticket(0), ticket(3)};
    for (const int number : taken)
        QTRY_COMPARE_WITH_TIMEOUT(callsOf(number), QList<int>{1}, 10000);
    const auto at = [this](int number) {
        return trace.indexOf(
            QRegularExpression(QStringLiteral("display call +%1 -> counter 1").arg(number)));
    };
    for (int i = 1; i < taken.size(); ++i)
        QVERIFY(at(taken[i - 1]) < at(taken[i]));
    QVERIFY(callsOf(ticket(4)).isEmpty() && callsOf(ticket(5)).isEmpty());

    clerk.abort();
    QVERIFY2(stopProcess(server), "the server did not close cleanly");
    QVERIFY2(stopProcess(units), "the units did not close cleanly");
}

QTEST_MAIN(CounterRoutes)
#include "tst_counterroutes.moc"
