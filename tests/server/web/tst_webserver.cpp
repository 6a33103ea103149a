#include "common/codepage.h"
#include "server/server.h"
#include "server/web/webserver.h"
#include "server/web/websettings.h"
#include "support/scriptedprompts.h"
#include "support/server/fakeserialport.h"

#include <memory>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

// The web pages of a running server, asked over real loopback HTTP: the methods and
// paths it answers, the board's event stream following the printer and the calls, the
// statistics of the history with every text from a file escaped, a browser that stops
// reading, and the settings file.
class TestWebServer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void answersOnlyGet_data();
    void answersOnlyGet();
    void boardStreamsWaitingCountsAndDisplayCalls();
    void statisticsShowTheDayWithTextsEscaped();
    void browserThatStopsReadingIsDropped();
    void readsSettings_data();
    void readsSettings();

private:
    struct Reply {
        int status = 0;
        QByteArray contentType;
        QByteArray allow;
        QByteArray body;
    };
    Reply request(const QByteArray &method, const QString &path);
    // Opens the event stream and returns the socket once the response head has come.
    std::unique_ptr<QTcpSocket> openStream();
    // The board of the next event on the stream, skipping the head and comments.
    QJsonObject nextBoard(QTcpSocket &stream);
    void press(int buttonIndex);

    // Texts that would change the page if they were not escaped.
    const QString trapService = QStringLiteral("<img src=x onerror=alert(1)>");
    const QString trapCounter = QStringLiteral("Kovács \"&\" </td>");
    const QDateTime now{QDate(2026, 3, 5), QTime(10, 30)};

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<ScriptedPrompts> prompts;
    std::unique_ptr<FakeSerialPort> port;
    std::unique_ptr<Server> server;
    std::unique_ptr<WebServer> web;
    QNetworkAccessManager network;
    QByteArray streamBuffer;
};

void TestWebServer::init() {
    web.reset();
    server.reset();
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    QFile names(dir->filePath("irodak.txt"));
    QVERIFY(names.open(QIODevice::WriteOnly));
    for (int counter = 0; counter < 8; ++counter)
        names.write(toCodepage(counter == 1 ? trapCounter : QStringLiteral("Pult")) + "\r\n");
    names.close();
    QFile buttons(dir->filePath("buttontext.txt"));
    QVERIFY(buttons.open(QIODevice::WriteOnly));
    for (int button = 0; button < 8; ++button)
        buttons.write(toCodepage(button == 1 ? trapService : QStringLiteral("Befizetés")) + "\r\n" +
                      toCodepage(QStringLiteral("Pénztár")) + "\r\n");
    buttons.write(toCodepage(QStringLiteral("Városháza")) + "\r\n\r\n\r\n");
    buttons.close();

    prompts = std::make_unique<ScriptedPrompts>();
    port = std::make_unique<FakeSerialPort>();
    server = std::make_unique<Server>(dir->path(), *prompts, *port);
    server->history.clock = [this] {
        return now;
    };
    server->start();
    QCOMPARE(prompts->errors, QStringList());
    server->settings.setRepeatPosition(4); // 2 announcements
    server->cycle.Communikciinddtsa1Click();
    server->cycle.Timer3.stop(); // the test makes the ticks itself

    web = std::make_unique<WebServer>(*server);
    WebSettings settings;
    settings.address = QHostAddress::LocalHost;
    QString error;
    QVERIFY2(web->listen(settings, error), qPrintable(error));
    QVERIFY(web->port() != 0);
    streamBuffer.clear();
}

TestWebServer::Reply TestWebServer::request(const QByteArray &method, const QString &path) {
    QNetworkRequest request(
        QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(web->port()).arg(path)));
    std::unique_ptr<QNetworkReply> reply(network.sendCustomRequest(request, method));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    if (!finished.wait(10000))
        return {};
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
            reply->rawHeader("Content-Type"), reply->rawHeader("Allow"), reply->readAll()};
}

std::unique_ptr<QTcpSocket> TestWebServer::openStream() {
    auto stream = std::make_unique<QTcpSocket>();
    stream->connectToHost(QHostAddress::LocalHost, web->port());
    if (!stream->waitForConnected(5000))
        return nullptr;
    stream->write("GET /events HTTP/1.1\r\nHost: board\r\nAccept: text/event-stream\r\n\r\n");
    return stream;
}

QJsonObject TestWebServer::nextBoard(QTcpSocket &stream) {
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        qsizetype end;
        while ((end = streamBuffer.indexOf("\n\n")) >= 0) {
            const QByteArray block = streamBuffer.left(end);
            streamBuffer.remove(0, end + 2);
            const qsizetype data = block.indexOf("data: ");
            if (data >= 0)
                return QJsonDocument::fromJson(block.mid(data + 6)).object();
        }
        if (stream.bytesAvailable() == 0)
            QTest::qWait(20);
        streamBuffer += stream.readAll();
    }
    return {};
}

void TestWebServer::press(int buttonIndex) {
    server->cycle.Timer3Timer();
    port->deliver(QByteArray("!CENTRAL*") + char(0x80 | buttonIndex << 4));
    port->deliver(QByteArray("!CENTRAL*\x00", 10)); // printed
}

void TestWebServer::answersOnlyGet_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");

    const QByteArray html = "text/html; charset=utf-8";
    QTest::newRow("board") << QByteArray("GET") << "/" << 200 << html;
    QTest::newRow("statistics of today") << QByteArray("GET") << "/stats" << 200 << html;
    QTest::newRow("statistics of a day")
        << QByteArray("GET") << "/stats?date=2026-03-05" << 200 << html;
    QTest::newRow("events as CSV") << QByteArray("GET") << "/stats.csv?date=2026-03-05" << 200
                                   << QByteArray("text/csv; charset=utf-8");
    QTest::newRow("not a date") << QByteArray("GET") << "/stats?date=2026-13-45" << 400 << html;
    QTest::newRow("unknown page") << QByteArray("GET") << "/admin" << 404 << html;
    QTest::newRow("POST") << QByteArray("POST") << "/" << 405 << html;
    QTest::newRow("PUT") << QByteArray("PUT") << "/stats" << 405 << html;
    QTest::newRow("DELETE") << QByteArray("DELETE") << "/events" << 405 << html;
    QTest::newRow("HEAD") << QByteArray("HEAD") << "/" << 405 << QByteArray();
}

void TestWebServer::answersOnlyGet() {
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);

    const Reply reply = request(method, path);
    QCOMPARE(reply.status, status);
    if (!contentType.isEmpty())
        QCOMPARE(reply.contentType, contentType);
    QCOMPARE(reply.allow, status == 405 ? QByteArray("GET") : QByteArray());
    // Nothing was changed by the refused ones.
    QCOMPARE(server->queues.ticketcounter(), quint16(1));
}

void TestWebServer::boardStreamsWaitingCountsAndDisplayCalls() {
    const std::unique_ptr<QTcpSocket> stream = openStream();
    QVERIFY(stream);
    QJsonObject board = nextBoard(*stream);
    QCOMPARE(board["office"].toString(), "Városháza");
    QCOMPARE(board["calls"].toArray().size(), 0);
    QCOMPARE(board["services"].toArray()[1].toObject()["name"].toString(), trapService);

    press(1);
    board = nextBoard(*stream);
    QCOMPARE(board["services"].toArray()[1].toObject()["waiting"].toInt(), 1);

    // The counter takes the ticket (the queue empties), then its call goes to the units
    // ten cycle ticks later: the board shows it as the units do.
    server->queues.getfromfifo(1);
    board = nextBoard(*stream);
    QCOMPARE(board["services"].toArray()[1].toObject()["waiting"].toInt(), 0);
    QCOMPARE(board["calls"].toArray().size(), 0);
    for (int tick = 0; tick < 10; ++tick)
        server->cycle.Timer3Timer();
    board = nextBoard(*stream);
    const QJsonArray calls = board["calls"].toArray();
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0].toObject()["ticket"].toInt(), 1);
    QCOMPARE(calls[0].toObject()["label"].toString(), "2. pult");

    // A call the units could not get (no port) does not reach the board either.
    port->deliver(QByteArray("!CENTRAL*\x00", 10)); // shown; the port closes
    port->openFailure = 2;
    server->queues.armCall(5, 3);
    server->scheduler.sendnextcalling();
    port->openFailure = 0;
    server->queues.armCall(7, 0);
    server->scheduler.sendnextcalling();
    board = nextBoard(*stream);
    QCOMPARE(board["calls"].toArray().size(), 2);
    QCOMPARE(board["calls"].toArray()[0].toObject()["ticket"].toInt(), 7);
}

void TestWebServer::statisticsShowTheDayWithTextsEscaped() {
    press(1);
    press(1);
    press(0);
    server->queues.getfromfifo(1);
    QTcpSocket terminal;
    terminal.connectToHost(QHostAddress::LocalHost, server->terminals.ServerSocket1.serverPort());
    QVERIFY(terminal.waitForConnected(5000));
    terminal.write("NC12");
    QTRY_COMPARE(server->queues.callEntry(2).counter, quint8(1));
    QVERIFY(server->history.flush(5000)); // the history is written on a thread of its own

    const Reply page = request("GET", "/stats?date=2026-03-05");
    QCOMPARE(page.status, 200);
    const QString html = QString::fromUtf8(page.body);
    QVERIFY(!html.contains(trapService));
    QVERIFY(!html.contains(trapCounter));
    QVERIFY(html.contains(trapService.toHtmlEscaped()));
    QVERIFY(html.contains(trapCounter.toHtmlEscaped()));
    // Two charts drawn on the server; the tickets per service as bars and rows.
    QCOMPARE(html.count("<svg"), 2);
    // Services 1 and 2; eight hours from 10:00, the tickets' hour.
    QCOMPARE(html.count("class=\"bar\""), 2 + 8);
    QVERIFY(html.contains(">10:00</text>") && html.contains(">17:00</text>"));
    QVERIFY(html.contains("<td>Összesen</td><td>3</td><td>1</td><td>0</td><td>2</td>"));
    QVERIFY(html.contains("<td>2. pult</td><td>" + trapCounter.toHtmlEscaped() +
                          "</td><td>1</td><td>1</td>"));
    QVERIFY(!html.contains("<script"));

    const Reply csv = request("GET", "/stats.csv?date=2026-03-05");
    QCOMPARE(csv.status, 200);
    const QList<QByteArray> lines = csv.body.trimmed().split('\n');
    QCOMPARE(lines.size(), 1 + 5); // header, 3 issued, 1 taken, 1 called
    QVERIFY(lines[0].startsWith("time,event,ticket"));

    const Reply empty = request("GET", "/stats?date=2026-03-04");
    QVERIFY(QString::fromUtf8(empty.body).contains("Ezen a napon nem adtak ki sorszámot."));
}

void TestWebServer::browserThatStopsReadingIsDropped() {
    const std::unique_ptr<QTcpSocket> reader = openStream();
    QVERIFY(reader);
    nextBoard(*reader);
    // This one takes nothing more once the head has come: its kernel buffers fill, then
    // the server's buffer for it.
    const std::unique_ptr<QTcpSocket> stalled = openStream();
    QVERIFY(stalled);
    QTRY_COMPARE(web->eventStream().clientCount(), 2);
    stalled->setReadBufferSize(1);

    // Each call is one event of about 700 bytes; the calling never waits for the pages.
    // How many it takes depends on the system's socket buffers.
    int calls = 0;
    const QDeadlineTimer deadline(120000);
    while (web->eventStream().clientCount() == 2 && !deadline.hasExpired()) {
        Q_EMIT server->displayCallSent(quint16(calls % 999 + 1), quint8(calls % 8));
        ++calls;
        QCoreApplication::processEvents();
        streamBuffer += reader->readAll();
    }
    qInfo("the stalled browser was dropped after %d events", calls);
    QCOMPARE(web->eventStream().clientCount(), 1);
    // The server has closed it: once it reads again it finds the end.
    stalled->setReadBufferSize(0);
    QTRY_VERIFY_WITH_TIMEOUT(
        (stalled->readAll(), stalled->state() == QAbstractSocket::UnconnectedState), 20000);
    // The reader still gets every new board.
    streamBuffer.clear();
    reader->readAll();
    Q_EMIT server->displayCallSent(321, 4);
    QJsonObject board;
    do
        board = nextBoard(*reader);
    while (!board.isEmpty() && board["calls"].toArray()[0].toObject()["ticket"].toInt() != 321);
    QCOMPARE(board["calls"].toArray()[0].toObject()["label"].toString(), "5. pult");
}

void TestWebServer::readsSettings_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("error");

    const QString any = QHostAddress(QHostAddress::Any).toString();
    QTest::newRow("no file: off") << QByteArray() << 0 << any << false;
    QTest::newRow("port only") << QByteArray("[web]\nport=8080\n") << 8080 << any << false;
    QTest::newRow("port and address") << QByteArray("[web]\r\nport=8081\r\naddress=127.0.0.1\r\n")
                                      << 8081 << "127.0.0.1" << false;
    QTest::newRow("address only: off") << QByteArray("[web]\naddress=::1\n") << 0 << "::1" << false;
    QTest::newRow("port out of range") << QByteArray("[web]\nport=70000\n") << 0 << any << true;
    QTest::newRow("port not a number") << QByteArray("[web]\nport=http\n") << 0 << any << true;
    QTest::newRow("not an address")
        << QByteArray("[web]\nport=8080\naddress=board.local\n") << 0 << any << true;
}

void TestWebServer::readsSettings() {
    QFETCH(QByteArray, file);
    QFETCH(int, port);
    QFETCH(QString, address);
    QFETCH(bool, error);

    QTemporaryDir folder;
    if (!file.isNull()) {
        QFile ini(folder.filePath(WebSettings::fileName));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(file);
    }
    QString reason;
    const WebSettings settings = WebSettings::read(folder.path(), reason);
    QCOMPARE(settings.port, quint16(port));
    QCOMPARE(settings.enabled(), port != 0);
    QCOMPARE(settings.address.toString(), address);
    QCOMPARE(!reason.isEmpty(), error);
}

QTEST_GUILESS_MAIN(TestWebServer)
#include "tst_webserver.moc"
