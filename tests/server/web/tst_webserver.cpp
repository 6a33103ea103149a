// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/codepage.h"
#include "server/server.h"
#include "server/web/eventstream.h"
#include "server/web/httpanswer.h"
#include "server/web/qrsvg.h"
#include "server/web/webserver.h"
#include "server/web/websettings.h"
#include "support/scriptedprompts.h"
#include "support/server/cycleticks.h"
#include "support/server/fakeserialport.h"
#include "support/server/freeterminalport.h"

#include <arpa/inet.h>
#include <cerrno>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/socket.h>
#include <unistd.h>

// The web pages of a running server, asked over real loopback HTTP: the methods and
// paths it answers, the board's event stream following the printer and the calls, the
// statistics of the history with every text from a file escaped, the limits a hostile
// browser meets (sizes and bodies with the real defaults; counts and time-outs made
// small), an orderly stop with everything open, and the settings file.
namespace {
// A plain client socket, for what a browser would never send.
class RawClient {
public:
    explicit RawClient(quint16 port, const char *from = "127.0.0.1", int receiveBuffer = 0) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The size must be set before connect(), because TCP settles the window it can offer while
        // the connection is being set up. A later change might not make the window small.
        if (receiveBuffer > 0)
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        // The port stays 0 from the initialisation, so the system picks a free one and several
        // clients can share the same source address.
        sockaddr_in source{};
        source.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &source.sin_addr);
        ::bind(fd, reinterpret_cast<sockaddr *>(&source), sizeof source);
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(port);
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = ::connect(fd, reinterpret_cast<sockaddr *>(&server), sizeof server) == 0;
    }
    ~RawClient() { ::close(fd); }
    // The destructor closes `fd`, so a copy would close the same descriptor a second time, perhaps
    // after the system has given that number to another socket.
    RawClient(const RawClient &) = delete;
    RawClient &operator=(const RawClient &) = delete;

    // False once the server has closed the connection.
    bool send(const QByteArray &bytes) {
        // The system may take just part of the bytes, so the loop goes on from `done` until all
        // are handed over. It also gives up with false when the socket has not become writable for
        // 5 s, not just when the connection has closed.
        for (qsizetype done = 0; done < bytes.size();) {
            pollfd ready{fd, POLLOUT, 0};
            if (::poll(&ready, 1, 5000) <= 0)
                return false;
            // Without MSG_NOSIGNAL, writing to a connection the server has closed would raise
            // SIGPIPE and end the whole test program. With it the call returns -1, which is
            // reported as false.
            const ssize_t sent =
                ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            done += sent;
            // Answers are collected between the writes. A server that refuses a 4 MB request
            // answers while the rest is still being sent, and that early answer has to reach
            // `received` before the connection breaks. The result is not needed here: a closed
            // connection shows at the next send.
            readWaiting(0);
        }
        return true;
    }
    // Reads what arrives within `ms`; false when the server has closed the connection.
    bool readWaiting(int ms) {
        pollfd ready{fd, POLLIN, 0};
        // The first poll waits up to `ms`; once something has come, `ms` becomes 0 and the loop
        // just drains what is already there. The end of a connection also makes the socket
        // readable, with recv() returning 0, or -1 after a reset, and both count as closed.
        // Silence until the time is up returns true.
        while (::poll(&ready, 1, ms) > 0) {
            char buffer[65536];
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0)
                return false;
            received.append(buffer, got);
            ms = 0;
        }
        return true;
    }
    // Whether the server closes the connection within `ms`.
    bool closedWithin(int ms) {
        // Waiting goes in slices of 20 ms until the end of the connection is read. Data that
        // arrives meanwhile does not end the wait; it is kept in `received`, so a test can still
        // look at the answer afterwards.
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired())
            if (!readWaiting(20))
                return true;
        return false;
    }
    // The status of the first answer, once its status line has come (0: none in 5 s).
    int status() {
        // A connection closed early ends the wait, but what came before the close is still read as
        // an answer. "HTTP/1.1 " is 9 characters long, so "HTTP/1.1 431 ..." gives the three
        // digits from position 9: 431.
        QDeadlineTimer deadline(5000);
        while (!received.contains("\r\n") && !deadline.hasExpired())
            if (!readWaiting(20))
                break;
        return received.startsWith("HTTP/1.1 ") ? received.mid(9, 3).toInt() : 0;
    }

    int fd = -1;
    bool connected = false;
    // Everything received since the connection was opened. No method empties it, so status() keeps
    // reporting the first answer, and a test that waits for something new must clear it first.
    QByteArray received;
};

// A request with `fill` header bytes of a header "X-Fill", so that the whole head
// (request line and header lines) is `headBytes` long.
QByteArray requestWithHead(int headBytes) {
    // The start is 16 + 13 + 8 = 37 bytes. For a head of 100 bytes the fill is 100 - 37 - 2 = 61,
    // and 37 + 61 + 2 is 100 again. `headBytes` must therefore be at least 39.
    const QByteArray start = "GET / HTTP/1.1\r\nHost: board\r\nX-Fill: ";
    const QByteArray end = "\r\n\r\n";
    // The line end of X-Fill counts, the empty line that ends the head does not.
    const qsizetype fill = headBytes - start.size() - 2;
    return start + QByteArray(fill, 'x') + end;
}
} // namespace

class TestWebServer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void answersGetAndHead_data();
    void answersGetAndHead();
    void boardStreamsWaitingCountsAndDisplayCalls();
    void statisticsShowTheDayWithTextsEscaped();
    void refusesWhatIsTooLarge_data();
    void refusesWhatIsTooLarge();
    void answersEveryRequestOnce_data();
    void answersEveryRequestOnce();
    void answersPipelinedRequestsInTurn();
    void limitsStreamsPerConnectionAddressAndInAll();
    void limitsRequestsPerAddress();
    void fullHouseClosesIdleConnectionsForNewcomers();
    void fullHouseOfBusyConnectionsAnswers503AtOnce();
    void closesSlowHeadsAndIdleConnections();
    void closesStreamThatIsNotRead();
    void closesSlowReaderOfALargeAnswer();
    void tooManyStatisticsWaitingGet503();
    void stopsInOrderWithStreamsAndStatisticsOpen();
    void answersStatisticsInFlightAtStop();
    void servesQrCodeOfTheTicketPage();
    void readsSettings_data();
    void readsSettings();
    void readsTicketPage_data();
    void readsTicketPage();

private:
    struct Reply {
        int status = 0;
        QByteArray contentType;
        QByteArray allow;
        QByteArray cacheControl;
        QByteArray body;
    };
    Reply request(const QByteArray &method, const QString &path, quint16 port = 0);
    // Opens the event stream and returns the socket once the response head has come.
    std::unique_ptr<QTcpSocket> openStream();
    // The board of the next event on the stream, skipping the head and comments.
    QJsonObject nextBoard(QTcpSocket &stream);
    // Today's history gets 4000 tickets, each issued, taken and announced.
    bool writeBusyDay();
    // A second server on the same office with small limits, for counts and time-outs.
    std::unique_ptr<WebServer> smallServer(const WebLimits &limits);

    // Texts that would change the page if they were not escaped.
    const QString trapService = QStringLiteral("<img src=x onerror=alert(1)>");
    const QString trapCounter = QStringLiteral("Kovács \"&\" </td>");
    // The fixed time the history gets as its clock. The statistics requests ask for this same day,
    // and 10:30 puts the tickets into the hour that starts at 10:00, so the results do not depend
    // on when the tests run.
    const QDateTime now{QDate(2026, 3, 5), QTime(10, 30)};

    // The order matters: members are destroyed from the last to the first, so `web` goes before
    // the `server` it was built on, and `server` before the port, the prompts and the folder it
    // was given.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<ScriptedPrompts> prompts;
    std::unique_ptr<FakeSerialPort> port;
    std::unique_ptr<Server> server;
    std::unique_ptr<WebServer> web;
    QNetworkAccessManager network;
    // Bytes read from the stream but not yet returned as a board. One read can bring several
    // events, and the rest waits here for the next nextBoard(). There is one buffer for the whole
    // object, so a test can follow one stream at a time this way.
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
    QVERIFY(listenOnFreeTerminalPort(*server));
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

TestWebServer::Reply TestWebServer::request(const QByteArray &method, const QString &path,
                                            quint16 port) {
    QNetworkRequest request(
        QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port ? port : web->port()).arg(path)));
    // The reply is owned here and deleted on return, so its headers and body are copied into the
    // Reply first. An error status such as 404 or 405 also ends with finished(), so refusals are
    // read the same way as good answers.
    std::unique_ptr<QNetworkReply> reply(
        method == "HEAD" ? network.head(request) : network.sendCustomRequest(request, method));
    // The wait runs the event loop, which the network access needs to make progress. After 10 s
    // without an end an empty Reply is returned, and the comparison in the calling test fails.
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    if (!finished.wait(10000))
        return {};
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
            reply->rawHeader("Content-Type"), reply->rawHeader("Allow"),
            reply->rawHeader("Cache-Control"), reply->readAll()};
}

// Returns null when there is no connection within 5 s, so callers check the pointer before use.
// The request is written to the socket's buffer and goes out when the event loop runs, at the
// latest in nextBoard()'s wait.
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
            if (data >= 0 && !block.contains("event: "))
                return QJsonDocument::fromJson(block.mid(data + 6)).object();
        }
        if (stream.bytesAvailable() == 0)
            QTest::qWait(20);
        streamBuffer += stream.readAll();
    }
    return {};
}

void TestWebServer::answersGetAndHead_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");

    const QByteArray html = "text/html; charset=utf-8";
    const QByteArray csv = "text/csv; charset=utf-8";
    QTest::newRow("board") << QByteArray("GET") << "/" << 200 << html;
    QTest::newRow("statistics of today") << QByteArray("GET") << "/stats" << 200 << html;
    QTest::newRow("statistics of a day")
        << QByteArray("GET") << "/stats?date=2026-03-05" << 200 << html;
    QTest::newRow("events as CSV")
        << QByteArray("GET") << "/stats.csv?date=2026-03-05" << 200 << csv;
    QTest::newRow("HEAD of the board") << QByteArray("HEAD") << "/" << 200 << html;
    QTest::newRow("HEAD of the stream")
        << QByteArray("HEAD") << "/events" << 200 << QByteArray("text/event-stream; charset=utf-8");
    QTest::newRow("HEAD of the statistics")
        << QByteArray("HEAD") << "/stats?date=2026-03-05" << 200 << html;
    QTest::newRow("HEAD of the CSV") << QByteArray("HEAD") << "/stats.csv" << 200 << csv;
    QTest::newRow("no such month") << QByteArray("GET") << "/stats?date=2026-13-45" << 400 << html;
    QTest::newRow("no such day") << QByteArray("GET") << "/stats?date=2026-02-30" << 400 << html;
    QTest::newRow("a day and more")
        << QByteArray("GET") << "/stats?date=2026-12-16junk" << 400 << html;
    QTest::newRow("short month") << QByteArray("GET") << "/stats?date=2026-3-05" << 400 << html;
    QTest::newRow("empty date") << QByteArray("GET") << "/stats.csv?date=" << 400 << html;
    QTest::newRow("HEAD, not a date")
        << QByteArray("HEAD") << "/stats?date=05.03.2026" << 400 << html;
    QTest::newRow("unknown page") << QByteArray("GET") << "/admin" << 404 << html;
    QTest::newRow("no QR code without an address") << QByteArray("GET") << "/qr.svg" << 404 << html;
    QTest::newRow("no kiosk: its page") << QByteArray("GET") << "/kiosk" << 403 << html;
    QTest::newRow("no kiosk: a press") << QByteArray("POST") << "/kiosk/press" << 403 << html;
    QTest::newRow("POST") << QByteArray("POST") << "/" << 405 << html;
    QTest::newRow("PUT") << QByteArray("PUT") << "/stats" << 405 << html;
    QTest::newRow("DELETE") << QByteArray("DELETE") << "/events" << 405 << html;
}

void TestWebServer::answersGetAndHead() {
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);

    const Reply reply = request(method, path);
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.contentType, contentType);
    QCOMPARE(reply.allow, status == 405 ? QByteArray("GET, HEAD") : QByteArray());
    if (method == "HEAD")
        QCOMPARE(reply.body, QByteArray());
    else
        QVERIFY(!reply.body.isEmpty());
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

    pressAtPrinter(*server, *port, 1);
    board = nextBoard(*stream);
    QCOMPARE(board["services"].toArray()[1].toObject()["waiting"].toInt(), 1);

    // The counter takes the ticket (the queue empties), then its call goes to the units
    // at the scheduler run the take brought forward (here the tick that ends the print
    // pause): the board shows it as the units do.
    server->queues.getfromfifo(1);
    board = nextBoard(*stream);
    QCOMPARE(board["services"].toArray()[1].toObject()["waiting"].toInt(), 0);
    QCOMPARE(board["calls"].toArray().size(), 0);
    tickUntilAnnounced(*server, *port, 1);
    board = nextBoard(*stream);
    const QJsonArray calls = board["calls"].toArray();
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0].toObject()["ticket"].toInt(), 1);
    QCOMPARE(calls[0].toObject()["label"].toString(), "2. pult");
    QCOMPARE(board["callCount"].toInt(), 1);

    // A call the units could not get (no port) does not reach the board either.
    port->deliver(QByteArray("!CENTRAL*\x00", 10)); // shown; the port closes
    port->openFailure = 2;
    server->queues.armCall(5, 3);
    server->cycle.sendnextcalling();
    port->openFailure = 0;
    server->queues.armCall(7, 0);
    server->cycle.sendnextcalling();
    board = nextBoard(*stream);
    QCOMPARE(board["calls"].toArray().size(), 2);
    QCOMPARE(board["calls"].toArray()[0].toObject()["ticket"].toInt(), 7);
    QCOMPARE(board["callCount"].toInt(), 2);
}

void TestWebServer::statisticsShowTheDayWithTextsEscaped() {
    // Two tickets for service 1 and one for service 0 make the three issued. The counter then
    // takes one of them from its queue, and the terminal calls another by its number, so the two
    // kinds of call can be told apart in the table and in the CSV.
    pressAtPrinter(*server, *port, 1);
    pressAtPrinter(*server, *port, 1);
    pressAtPrinter(*server, *port, 0);
    server->queues.getfromfifo(1);
    QTcpSocket terminal;
    terminal.connectToHost(QHostAddress::LocalHost, server->terminals.ServerSocket1.serverPort());
    QVERIFY(terminal.waitForConnected(5000));
    terminal.write("NC12");
    // The terminal's command arrives through the event loop, some time after write(). Flushing the
    // history before it has been carried out would leave the call by number out of the statistics.
    QTRY_COMPARE(server->queues.callEntry(2).counter, quint8(1));
    QVERIFY(server->history.flush(5000)); // the history is written on a thread of its own

    const Reply page = request("GET", "/stats?date=2026-03-05");
    QCOMPARE(page.status, 200);
    const QString html = QString::fromUtf8(page.body);
    // Both halves are needed: the raw texts must be missing and the escaped ones present. The
    // first check alone would also pass on a page that left the names out.
    QVERIFY(!html.contains(trapService));
    QVERIFY(!html.contains(trapCounter));
    QVERIFY(html.contains(trapService.toHtmlEscaped()));
    QVERIFY(html.contains(trapCounter.toHtmlEscaped()));
    // Two charts drawn on the server; the tickets per service as bars and rows.
    QCOMPARE(html.count("<svg"), 2);
    // Services 1 and 2; eight hours from 10:00, the tickets' hour.
    QCOMPARE(html.count("class=\"bar\""), 2 + 8);
    // The first and last labels of the hour chart: eight hours from 10:00 end with the one that
    // starts at 17:00.
    QVERIFY(html.contains(">10:00</text>") && html.contains(">17:00</text>"));
    // Three issued, one taken from the queue, none announced yet.
    QVERIFY(html.contains("<td data-label=\"Szolgáltatás\">Összesen</td>"
                          "<td data-label=\"Kiadott\">3</td>"
                          "<td data-label=\"Behívott\">0</td>"
                          "<td data-label=\"Sorból hívott\">1</td>"
                          "<td data-label=\"Törölt\">0</td>"));
    // Counter 2 took one from its queue and called one by its number.
    QVERIFY(html.contains("<td data-label=\"Pult\">2. " + trapCounter.toHtmlEscaped() +
                          "</td><td data-label=\"Behívott\">0</td>"
                          "<td data-label=\"Sorból hívott\">1</td>"
                          "<td data-label=\"Adott sorszám\">1</td>"));
    QVERIFY(!html.contains("<script"));

    const Reply csv = request("GET", "/stats.csv?date=2026-03-05");
    QCOMPARE(csv.status, 200);
    // The body is trimmed first, because a line end after the last row would give one more, empty,
    // element and spoil the count.
    const QList<QByteArray> lines = csv.body.trimmed().split('\n');
    QCOMPARE(lines.size(), 1 + 5); // header, 3 issued, 1 taken, 1 called
    QVERIFY(lines[0].startsWith("time,event,ticket"));

    const Reply empty = request("GET", "/stats?date=2026-03-04");
    QVERIFY(QString::fromUtf8(empty.body).contains("Ezen a napon nem adtak ki sorszámot."));
}

bool TestWebServer::writeBusyDay() {
    for (quint16 ticket = 1; ticket <= 4000; ++ticket) {
        server->history.recordIssued(ticket, quint8(ticket % 8), 0, true);
        server->history.recordTaken(ticket, quint8(ticket % 8), 1);
        server->history.recordAnnounced(ticket, quint8(ticket % 8), true, 0);
    }
    return server->history.flush(30000);
}

// QVERIFY returns from the function without a value, so it cannot be used in one that returns a
// pointer. A failed listen() is therefore a warning here, and the test fails afterwards when its
// client gets no answer.
std::unique_ptr<WebServer> TestWebServer::smallServer(const WebLimits &limits) {
    auto small = std::make_unique<WebServer>(*server, limits);
    WebSettings settings;
    settings.address = QHostAddress::LocalHost;
    QString error;
    if (!small->listen(settings, error))
        qWarning("%s", qPrintable(error));
    return small;
}

void TestWebServer::refusesWhatIsTooLarge_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("closes");

    const int head = WebLimits::defaultHeadBytes;
    const int url = WebLimits::defaultUrlBytes;
    const QByteArray query = "/stats?date=2026-03-05&x=";
    const auto withUrl = [&](int length) {
        return "GET " + query + QByteArray(length - query.size(), 'u') +
               " HTTP/1.1\r\nHost: board\r\n\r\n";
    };
    QTest::newRow("head at the limit") << requestWithHead(head) << 200 << false;
    QTest::newRow("head one byte over") << requestWithHead(head + 1) << 431 << true;
    QTest::newRow("URL at the limit") << withUrl(url) << 200 << false;
    QTest::newRow("URL one byte over") << withUrl(url + 1) << 414 << true;
    // Never-ending: the HTTP layer stops reading at its memory limit and answers itself.
    QTest::newRow("a header line of 4 MB")
        << "GET / HTTP/1.1\r\nHost: board\r\nX-Fill: " + QByteArray(4 << 20, 'x') << 431 << true;
    QTest::newRow("a URL of 4 MB") << "GET /" + QByteArray(4 << 20, 'u') << 414 << true;
    QTest::newRow("a body of 500 MB announced")
        << QByteArray("GET / HTTP/1.1\r\nHost: board\r\nContent-Length: 500000000\r\n\r\n") +
               QByteArray(1 << 20, 'b')
        << 413 << true;
    QTest::newRow("a chunked body")
        << QByteArray("GET /stats HTTP/1.1\r\nHost: board\r\nTransfer-Encoding: chunked\r\n\r\n"
                      "5\r\nhello\r\n0\r\n\r\n")
        << 413 << true;
    QTest::newRow("POST with a body")
        << QByteArray("POST / HTTP/1.1\r\nHost: board\r\nContent-Length: 5\r\n\r\nhello") << 405
        << true;
    QTest::newRow("HTTP/1.0, no Host") << QByteArray("GET /stats HTTP/1.0\r\n\r\n") << 200 << true;
    // Refused by the HTTP layer itself before the pages see the request.
    QTest::newRow("malformed Content-Length")
        << QByteArray("GET / HTTP/1.1\r\nHost: board\r\nContent-Length: 12x\r\n\r\n") << 400
        << true;
    QTest::newRow("Content-Length beyond 64 bits")
        << QByteArray("GET / HTTP/1.1\r\nHost: board\r\nContent-Length: "
                      "99999999999999999999999\r\n\r\n")
        << 413 << true;
}

void TestWebServer::refusesWhatIsTooLarge() {
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    QFETCH(bool, closes);

    RawClient client(web->port());
    QVERIFY(client.connected);
    client.send(request); // may fail part-way once the server has answered
    QCOMPARE(client.status(), status);
    // When a close is expected it may take up to 5 s. Otherwise the connection has to stay open
    // for 300 ms after the answer, so that a further request could use it.
    QCOMPARE(client.closedWithin(closes ? 5000 : 300), closes);
    // The calling goes on: a clerk terminal still gets its status.
    QTcpSocket terminal;
    terminal.connectToHost(QHostAddress::LocalHost, server->terminals.ServerSocket1.serverPort());
    QVERIFY(terminal.waitForConnected(5000));
    terminal.write("RS0");
    QTRY_VERIFY(terminal.bytesAvailable() > 0);
}

void TestWebServer::answersEveryRequestOnce_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");

    const QByteArray html = "text/html; charset=utf-8";
    const QByteArray csv = "text/csv; charset=utf-8";
    const QByteArray json = "application/json";
    const auto get = [](const QByteArray &target) {
        return "GET " + target + " HTTP/1.1\r\nHost: board\r\n\r\n";
    };
    // A NUL would cut the path or the value short and answer another page.
    QTest::newRow("NUL in the path") << get("/stats%00.csv") << 400 << html;
    QTest::newRow("NUL in a value") << get("/ticket.json?n=1%001") << 400 << html;
    QTest::newRow("NUL in a name") << get("/ticket.json?n%00=1") << 400 << html;
    QTest::newRow("NUL at the end") << get("/%00") << 400 << html;
    QTest::newRow("a percent sign alone") << get("/ticket.json?n=1%") << 400 << html;
    QTest::newRow("ticket without NUL") << get("/ticket.json?n=1") << 200 << json;
    // HTTP/1.1 servers must take the absolute form a proxy sends.
    QTest::newRow("absolute form") << get("http://board/stats.csv?date=2026-03-05") << 200 << csv;
    QTest::newRow("absolute form, no path") << get("http://board") << 200 << html;
    QTest::newRow("absolute form, https, upper case")
        << get("HTTPS://board:8080/ticket.json?n=3") << 200 << json;
    QTest::newRow("absolute form, other page") << get("http://board/admin") << 404 << html;
    // Parameters beyond what a page takes are refused before the HTTP layer reads them,
    // whatever their length; those allowed are answered.
    const QByteArray query = "/stats.csv?date=2026-03-05";
    const auto withParameters = [&](int count, const QByteArray &each) {
        return get(query + each.repeated(count - 1));
    };
    const int allowed = WebLimits::defaultParameters;
    QTest::newRow("parameters at the limit") << withParameters(allowed, "&a=1") << 200 << csv;
    QTest::newRow("empty parameters at the limit") << withParameters(allowed, "&") << 200 << csv;
    QTest::newRow("one parameter over") << withParameters(allowed + 1, "&a=1") << 414 << html;
    QTest::newRow("400 parameters") << withParameters(400, "&a=1") << 414 << html;
    QTest::newRow("1000 bare names") << withParameters(1000, "&a") << 414 << html;
    QTest::newRow("2000 empty parameters")
        << withParameters(WebLimits::defaultUrlBytes - query.size(), "&") << 414 << html;
    QByteArray headerLines = "GET / HTTP/1.1\r\nHost: board\r\n";
    while (headerLines.size() + 6 <= WebLimits::defaultHeadBytes)
        headerLines += "a: b\r\n";
    // Their records fill a connection's memory first: the HTTP layer refuses the head.
    QTest::newRow("1300 header lines") << headerLines + "\r\n" << 431 << QByteArray();
}

void TestWebServer::answersEveryRequestOnce() {
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);

    RawClient client(web->port());
    QVERIFY(client.connected);
    QVERIFY(client.send(request));
    QCOMPARE(client.status(), status);
    // Whatever follows comes within a moment: wait for the close or for that moment.
    client.closedWithin(500);
    QCOMPARE(client.received.count("HTTP/1.1 "), 1);
    if (!contentType.isEmpty())
        QVERIFY2(client.received.contains("Content-Type: " + contentType),
                 client.received.left(400).constData());
}

void TestWebServer::answersPipelinedRequestsInTurn() {
    RawClient client(web->port());
    QByteArray requests;
    // All four requests are sent before an answer is awaited. HTTP/1.1 wants the answers in the
    // order of the requests, so the quick 404 must not overtake the CSV before it.
    for (const char *path : {"/stats.csv?date=2026-03-05", "/nothing", "/stats", "/"})
        requests += QByteArray("GET ") + path + " HTTP/1.1\r\nHost: board\r\n\r\n";
    QVERIFY(client.send(requests));
    // The comma expression reads from the socket on each try of QTRY_COMPARE before counting;
    // without the read the count could not grow.
    QTRY_COMPARE(((void)client.readWaiting(20), client.received.count("HTTP/1.1 ")), 4);
    QList<int> statuses;
    // Adding 9 steps past the marker just found, so the next search finds the following answer.
    for (qsizetype at = 0; (at = client.received.indexOf("HTTP/1.1 ", at)) >= 0; at += 9)
        statuses.append(client.received.mid(at + 9, 3).toInt());
    QCOMPARE(statuses, QList<int>({200, 404, 200, 200}));
    QVERIFY(client.received.indexOf("text/csv") < client.received.indexOf("Nincs ilyen oldal"));
}

void TestWebServer::limitsStreamsPerConnectionAddressAndInAll() {
    WebLimits limits;
    limits.streams = 3;
    limits.streamsPerAddress = 2;
    limits.heartbeat = std::chrono::milliseconds(100);
    const std::unique_ptr<WebServer> small = smallServer(limits);
    const QByteArray ask = "GET /events HTTP/1.1\r\nHost: board\r\n\r\n";

    // Many stream requests on one connection give one stream; the rest are never read.
    auto greedy = std::make_unique<RawClient>(small->port(), "127.0.0.2");
    QVERIFY(greedy->send(ask.repeated(64)));
    QCOMPARE(greedy->status(), 200);
    QTRY_COMPARE(small->eventStream().clientCount(), 1);
    QTest::qWait(200);
    QCOMPARE(small->eventStream().clientCount(), 1);
    QCOMPARE(greedy->received.count("HTTP/1.1"), 1);

    RawClient second(small->port(), "127.0.0.2");
    QVERIFY(second.send(ask));
    QCOMPARE(second.status(), 200);
    RawClient thirdFromThere(small->port(), "127.0.0.2");
    QVERIFY(thirdFromThere.send(ask));
    QCOMPARE(thirdFromThere.status(), 503);

    RawClient elsewhere(small->port(), "127.0.0.3");
    QVERIFY(elsewhere.send(ask));
    QCOMPARE(elsewhere.status(), 200);
    RawClient oneTooMany(small->port(), "127.0.0.4");
    QVERIFY(oneTooMany.send(ask));
    QCOMPARE(oneTooMany.status(), 503);
    QCOMPARE(small->eventStream().clientCount(), 3);
    // The heartbeat is an event a page can see, with its interval; it comes at once and
    // then again and again.
    QTRY_VERIFY(((void)elsewhere.readWaiting(20),
                 elsewhere.received.count("event: beat\ndata: 100\n\n") >= 3));

    // A closed stream makes room again: the heartbeat finds it gone.
    greedy.reset();
    QTRY_COMPARE(small->eventStream().clientCount(), 2);
    RawClient again(small->port(), "127.0.0.4");
    QVERIFY(again.send(ask));
    QCOMPARE(again.status(), 200);
}

void TestWebServer::limitsRequestsPerAddress() {
    WebLimits limits;
    limits.connections = 8;
    limits.requestsPerAddress = 3;
    limits.streamsPerAddress = 3;
    const std::unique_ptr<WebServer> small = smallServer(limits);
    // Many phones behind one address, each with its connection kept: all are served.
    std::vector<std::unique_ptr<RawClient>> phones;
    for (int phone = 0; phone < 20; ++phone) {
        phones.push_back(std::make_unique<RawClient>(small->port(), "127.0.0.5"));
        QVERIFY(phones.back()->send("GET /ticket.json?n=3 HTTP/1.1\r\nHost: board\r\n\r\n"));
        QCOMPARE(phones.back()->status(), 200);
    }
    // What costs is limited: streams from there take its requests, the next gets 503.
    std::vector<std::unique_ptr<RawClient>> streams;
    for (int stream = 0; stream < 3; ++stream) {
        streams.push_back(std::make_unique<RawClient>(small->port(), "127.0.0.5"));
        QVERIFY(streams.back()->send("GET /events HTTP/1.1\r\nHost: board\r\n\r\n"));
        QCOMPARE(streams.back()->status(), 200);
    }
    RawClient fourth(small->port(), "127.0.0.5");
    QVERIFY(fourth.send("GET / HTTP/1.1\r\nHost: board\r\n\r\n"));
    QCOMPARE(fourth.status(), 503);
    // The address fills the house, but others are served: its idle connections give way.
    for (int other = 0; other < 8; ++other) {
        RawClient elsewhere(small->port(), "127.0.0.6");
        QVERIFY(elsewhere.send("GET / HTTP/1.1\r\nHost: board\r\n\r\n"));
        QCOMPARE(elsewhere.status(), 200);
    }
}

void TestWebServer::fullHouseClosesIdleConnectionsForNewcomers() {
    WebLimits limits;
    limits.connections = 4;
    limits.newcomers = 2;
    const std::unique_ptr<WebServer> small = smallServer(limits);
    const QByteArray ask = "GET / HTTP/1.1\r\nHost: board\r\n\r\n";
    // The house is full: one never asked, three keep their connections after an answer.
    std::vector<std::unique_ptr<RawClient>> idle;
    idle.push_back(std::make_unique<RawClient>(small->port(), "127.0.0.8"));
    for (int count = 0; count < 3; ++count) {
        idle.push_back(std::make_unique<RawClient>(small->port(), "127.0.0.8"));
        QVERIFY(idle.back()->send(ask));
        QCOMPARE(idle.back()->status(), 200);
    }
    // Each newcomer is served at once and stays; the connection idle longest makes room
    // for it, the earlier newcomers too in their turn.
    for (int newcomer = 0; newcomer < 6; ++newcomer) {
        QElapsedTimer clock;
        clock.start();
        idle.push_back(std::make_unique<RawClient>(small->port(), "127.0.0.8"));
        QVERIFY(idle.back()->send(ask));
        QCOMPARE(idle.back()->status(), 200);
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(idle[size_t(newcomer)]->closedWithin(1000));
        QVERIFY(!idle[size_t(newcomer) + 1]->closedWithin(0));
    }
}

void TestWebServer::fullHouseOfBusyConnectionsAnswers503AtOnce() {
    WebLimits limits;
    limits.connections = 3;
    limits.newcomers = 2;
    limits.heartbeat = std::chrono::milliseconds(100);
    const std::unique_ptr<WebServer> small = smallServer(limits);
    const QByteArray stream = "GET /events HTTP/1.1\r\nHost: board\r\n\r\n";
    std::vector<std::unique_ptr<RawClient>> busy;
    for (const char *from : {"127.0.0.10", "127.0.0.11", "127.0.0.12"}) {
        busy.push_back(std::make_unique<RawClient>(small->port(), from));
        QVERIFY(busy.back()->send(stream));
        QCOMPARE(busy.back()->status(), 200);
    }
    // More newcomers than the room kept for them, one after another: each is told at once.
    for (int newcomer = 0; newcomer < 5; ++newcomer) {
        QElapsedTimer clock;
        clock.start();
        RawClient client(small->port(), "127.0.0.13");
        QVERIFY(client.send("GET / HTTP/1.1\r\nHost: board\r\n\r\n"));
        QCOMPARE(client.status(), 503);
        QVERIFY(client.received.contains("Retry-After: 5"));
        QVERIFY(client.closedWithin(1000));
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    }
    // The streams go on; once one ends, a newcomer is served again.
    QCOMPARE(small->eventStream().clientCount(), 3);
    busy.pop_back();
    QTRY_COMPARE(small->eventStream().clientCount(), 2);
    RawClient served(small->port(), "127.0.0.13");
    QVERIFY(served.send("GET / HTTP/1.1\r\nHost: board\r\n\r\n"));
    QCOMPARE(served.status(), 200);
}

void TestWebServer::closesSlowHeadsAndIdleConnections() {
    WebLimits limits;
    limits.headTimeout = std::chrono::milliseconds(800);
    limits.idleTimeout = std::chrono::milliseconds(1500);
    const std::unique_ptr<WebServer> small = smallServer(limits);

    // A head sent a byte at a time never completes within its time, however busy it is.
    RawClient trickle(small->port());
    QElapsedTimer clock;
    clock.start();
    // 37 bytes of start and 200 of filling, at 50 ms each, would take almost 12 s. A timer
    // restarted by each byte would not run out in that time; the head time, counted from the
    // start, ends it after about 800 ms. The lower bound of 700 leaves room for timer inaccuracy.
    const QByteArray head = "GET / HTTP/1.1\r\nHost: board\r\nX-Slow: " + QByteArray(200, 's');
    for (qsizetype at = 0; at < head.size() && trickle.send(head.mid(at, 1)); ++at)
        QTest::qWait(50);
    const qint64 cut = clock.elapsed();
    QVERIFY2(cut >= 700 && cut < 3000, qPrintable(QString::number(cut)));
    QVERIFY(trickle.closedWithin(1000));

    // Silent from the start: the same head time.
    RawClient silent(small->port());
    clock.restart();
    QVERIFY(silent.closedWithin(3000));
    QVERIFY2(clock.elapsed() >= 700, qPrintable(QString::number(clock.elapsed())));

    // After an answer the connection stays for the idle time, then closes.
    RawClient keptAlive(small->port());
    QVERIFY(keptAlive.send("GET / HTTP/1.1\r\nHost: board\r\n\r\n"));
    QCOMPARE(keptAlive.status(), 200);
    clock.restart();
    QVERIFY(keptAlive.closedWithin(4000));
    // At least 1300 ms shows that the idle time of 1500 ms applies after an answer and not the
    // head time of 800 ms.
    QVERIFY2(clock.elapsed() >= 1300, qPrintable(QString::number(clock.elapsed())));
}

void TestWebServer::closesStreamThatIsNotRead() {
    WebLimits limits;
    limits.unreadStreamTimeout = std::chrono::seconds(1);
    const std::unique_ptr<WebServer> small = smallServer(limits);
    const QByteArray ask = "GET /events HTTP/1.1\r\nHost: board\r\n\r\n";
    RawClient reader(small->port());
    QVERIFY(reader.send(ask));
    QCOMPARE(reader.status(), 200);
    // This one reads nothing after its answer's head: a tiny window fills at once.
    RawClient stalled(small->port(), "127.0.0.1", 1024);
    QVERIFY(stalled.send(ask));
    QCOMPARE(stalled.status(), 200);
    QTRY_COMPARE(small->eventStream().clientCount(), 2);

    // The boards keep coming; the reader takes them all, the stalled one none.
    QElapsedTimer clock;
    clock.start();
    int calls = 0;
    while (small->eventStream().clientCount() == 2 && clock.elapsed() < 20000) {
        // As the scheduler announces a call: recorded, then sent to the displays.
        server->scheduler.announced(quint16(calls % 999 + 1), quint8(calls % 8), true, 0);
        ++calls;
        QTest::qWait(5);
        QVERIFY(reader.readWaiting(0));
    }
    qInfo("the stalled stream was closed after %lld ms and %d boards", clock.elapsed(), calls);
    QCOMPARE(small->eventStream().clientCount(), 1);
    // Once it reads again it finds the end; the reader still gets each new board. What the
    // kernel still held for it drains through a 1 KiB window at the pace of the sender's
    // zero-window probes, which back off to seconds apart: allow for them.
    QVERIFY(stalled.closedWithin(20000));
    reader.received.clear();
    server->scheduler.announced(321, 4, true, 0);
    QTRY_VERIFY(((void)reader.readWaiting(20), reader.received.contains("\"ticket\":321")));
}

void TestWebServer::closesSlowReaderOfALargeAnswer() {
    QVERIFY(writeBusyDay());
    WebLimits limits;
    limits.minimumTakeRate = 64 * 1024;
    limits.takeWindow = std::chrono::milliseconds(500);
    const std::unique_ptr<WebServer> small = smallServer(limits);
    const QByteArray ask = "GET /stats.csv?date=2026-03-05 HTTP/1.1\r\nHost: board\r\n\r\n";

    // A normal reader takes the whole CSV, as long as its head says.
    RawClient reader(small->port());
    QVERIFY(reader.send(ask));
    QCOMPARE(reader.status(), 200);
    QTRY_VERIFY(((void)reader.readWaiting(20), reader.received.contains("\r\n\r\n")));
    const qsizetype headEnd = reader.received.indexOf("\r\n\r\n") + 4;
    const QByteArray lengthHeader = "Content-Length: ";
    const qsizetype at = reader.received.indexOf(lengthHeader) + lengthHeader.size();
    const qsizetype length =
        reader.received.mid(at, reader.received.indexOf("\r\n", at) - at).toLongLong();
    QVERIFY2(length > 8 * HttpAnswer::pieceBytes, qPrintable(QString::number(length)));
    QTRY_COMPARE(((void)reader.readWaiting(20), reader.received.size() - headEnd), length);

    // One that takes a kilobyte now and then is closed after a window or two: what it
    // finds after that ends long before the whole answer.
    RawClient slow(small->port(), "127.0.0.1", 4096);
    // Sent alone: RawClient::send reads whatever comes meanwhile.
    QCOMPARE(::send(slow.fd, ask.constData(), size_t(ask.size()), MSG_NOSIGNAL), ask.size());
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 2000) {
        QTest::qWait(100);
        char piece[1024];
        if (const ssize_t got = ::recv(slow.fd, piece, sizeof piece, MSG_DONTWAIT); got > 0)
            slow.received.append(piece, got);
    }
    QVERIFY(slow.closedWithin(5000));
    QVERIFY2(slow.received.size() < length / 2, qPrintable(QString::number(slow.received.size())));
    reader.received.clear();
    QVERIFY(reader.send(ask));
    QTRY_COMPARE(((void)reader.readWaiting(20), reader.received.size() - headEnd), length);
}

void TestWebServer::tooManyStatisticsWaitingGet503() {
    WebLimits limits;
    // With no place to wait, the first statistics request is already one too many, so the test
    // need not race several requests against each other.
    limits.waitingStatistics = 0;
    const std::unique_ptr<WebServer> small = smallServer(limits);
    RawClient client(small->port());
    QVERIFY(client.send("GET /stats HTTP/1.1\r\nHost: board\r\n\r\n"));
    QCOMPARE(client.status(), 503);
    QVERIFY(client.received.contains("Retry-After: 5"));
}

void TestWebServer::stopsInOrderWithStreamsAndStatisticsOpen() {
    std::vector<std::unique_ptr<RawClient>> clients;
    for (const char *path : {"/events", "/events", "/stats", "/stats.csv", "/stats"}) {
        clients.push_back(std::make_unique<RawClient>(web->port()));
        QVERIFY(clients.back()->send(QByteArray("GET ") + path + " HTTP/1.1\r\nHost: b\r\n\r\n"));
    }
    clients.push_back(std::make_unique<RawClient>(web->port())); // half a head
    QVERIFY(clients.back()->send("GET / HT"));
    // Both streams have to be registered before the stop, or the test might stop a server that has
    // none open.
    QTRY_COMPARE(web->eventStream().clientCount(), 2);
    QElapsedTimer clock;
    clock.start();
    // Destroying the server is the stop itself. It must not wait for the half-sent head or for the
    // streams, which would not end by themselves. Every client then has to find its connection
    // closed; whether the statistics were still answered is left open.
    web.reset();
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    for (const auto &client : clients)
        QVERIFY(client->closedWithin(2000));
}

void TestWebServer::answersStatisticsInFlightAtStop() {
    // As many as may wait, asked at once and stopped at once: each gets an answer, the
    // page when it was made in time, else 503. A busy day, so that a page takes a while
    // to make; on a fast machine all may still be made before the stop, so the stop is
    // tried on a few fresh servers until one finds requests in flight.
    QVERIFY(writeBusyDay());
    int unavailable = 0;
    for (int attempt = 0; attempt < 5 && unavailable == 0; ++attempt) {
        std::unique_ptr<WebServer> fresh = smallServer(WebLimits());
        std::vector<std::unique_ptr<RawClient>> clients;
        for (int count = 0; count < WebLimits::defaultWaitingStatistics; ++count) {
            clients.push_back(std::make_unique<RawClient>(fresh->port()));
            clients.back()->send(QByteArray("GET ") + (count % 2 ? "/stats.csv" : "/stats") +
                                 "?date=2026-03-05 HTTP/1.1\r\nHost: b\r\n\r\n");
        }
        QTest::qWait(20);
        fresh.reset();
        for (const auto &client : clients) {
            const int status = client->status();
            QVERIFY2(status == 200 || status == 503, qPrintable(QString::number(status)));
            unavailable += status == 503;
            QVERIFY(client->closedWithin(2000));
        }
        qInfo("attempt %d: %d of %zu answered 503", attempt + 1, unavailable, clients.size());
    }
    QVERIFY(unavailable > 0);
}

void TestWebServer::servesQrCodeOfTheTicketPage() {
    const QString address = QStringLiteral("http://192.0.2.7:8080/ticket?office=1&lang=hu");
    WebServer withCode(*server);
    WebSettings settings;
    settings.address = QHostAddress::LocalHost;
    settings.ticketPage = address;
    QString error;
    QVERIFY2(withCode.listen(settings, error), qPrintable(error));

    const Reply code = request("GET", QStringLiteral("/qr.svg"), withCode.port());
    QCOMPARE(code.status, 200);
    QCOMPARE(code.contentType, QByteArray("image/svg+xml"));
    // The address contains "&", which goes into the code as it is, while the board's HTML shows it
    // as "&amp;".
    QCOMPARE(code.body, qrSvg(address));
    QVERIFY2(code.cacheControl.startsWith("max-age="), code.cacheControl.constData());
    // The board writes the address under the code, escaped; other pages are still not kept.
    const Reply board = request("GET", QStringLiteral("/"), withCode.port());
    QVERIFY(board.body.contains(
        "<span id=\"qraddress\">http://192.0.2.7:8080/ticket?office=1&amp;lang=hu</span>"));
    QCOMPARE(board.cacheControl, QByteArray("no-store"));
    QVERIFY(request("GET", QStringLiteral("/")).body.contains("<span id=\"qraddress\"></span>"));
}

void TestWebServer::readsSettings_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("error");

    const QString any = QHostAddress(QHostAddress::Any).toString();
    // A null array stands for no file at all: readsSettings() then writes none. That is no error,
    // just a server without web pages.
    QTest::newRow("no file: off") << QByteArray() << 0 << any << false;
    QTest::newRow("port only") << QByteArray("[web]\nport=8080\n") << 8080 << any << false;
    QTest::newRow("port and address") << QByteArray("[web]\r\nport=8081\r\naddress=127.0.0.1\r\n")
                                      << 8081 << "127.0.0.1" << false;
    QTest::newRow("address only: off") << QByteArray("[web]\naddress=::1\n") << 0 << "::1" << false;
    QTest::newRow("port out of range") << QByteArray("[web]\nport=70000\n") << 0 << any << true;
    QTest::newRow("port not a number") << QByteArray("[web]\nport=http\n") << 0 << any << true;
    // A bad address also gives port 0. The pages are turned off rather than opened on every
    // interface, which the file did not ask for.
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

void TestWebServer::readsTicketPage_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("ticketPage"); // empty: refused

    const QString office = QStringLiteral("http://192.168.1.20:8080/ticket");
    QTest::newRow("office address") << office.toUtf8() << office;
    // The commas must come through as part of one value and not split it into a list.
    QTest::newRow("https, host name, commas in the query")
        << QByteArray("https://hivas.example/ticket?a=1,2,3")
        << QStringLiteral("https://hivas.example/ticket?a=1,2,3");
    QTest::newRow("IPv6 host") << QByteArray("http://[fd00::20]:8080/ticket")
                               << QStringLiteral("http://[fd00::20]:8080/ticket");
    const QByteArray longest = "http://h/" + QByteArray(120 - 9, 'a');
    QTest::newRow("120 characters") << longest << QString::fromLatin1(longest);
    QTest::newRow("121 characters") << longest + 'a' << QString();
    QTest::newRow("not http") << QByteArray("ftp://192.168.1.20/ticket") << QString();
    QTest::newRow("script") << QByteArray("javascript:alert(1)") << QString();
    QTest::newRow("no host") << QByteArray("http:///ticket") << QString();
    QTest::newRow("no scheme") << QByteArray("192.168.1.20:8080/ticket") << QString();
    QTest::newRow("space inside") << QByteArray("http://192.168.1.20/my ticket") << QString();
    QTest::newRow("control character") << QByteArray("http://192.168.1.20/\x01ticket") << QString();
    QTest::newRow("accented host") << QByteArray("http://városháza.hu/ticket") << QString();
}

void TestWebServer::readsTicketPage() {
    QFETCH(QByteArray, value);
    QFETCH(QString, ticketPage);

    QTemporaryDir folder;
    QFile ini(folder.filePath(WebSettings::fileName));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[web]\r\nport=8080\r\nticketpage=" + value + "\r\n");
    ini.close();
    QString reason;
    const WebSettings settings = WebSettings::read(folder.path(), reason);
    // A bad address turns off only the QR code, never the pages.
    QCOMPARE(reason, QString());
    QCOMPARE(settings.port, quint16(8080));
    QCOMPARE(settings.ticketPage, ticketPage);
    // Exactly one of the two is set: the address when it is accepted, the error text when it is
    // refused. The text names the settings file, so that the reader knows where to correct it.
    QCOMPARE(settings.ticketPageError.isEmpty(), !ticketPage.isEmpty());
    if (ticketPage.isEmpty())
        QVERIFY2(settings.ticketPageError.contains(ini.fileName()),
                 qPrintable(settings.ticketPageError));
}

// The sockets, the network requests and QTest::qWait need an event loop and so an application
// object, but no window.
QTEST_GUILESS_MAIN(TestWebServer)
#include "tst_webserver.moc"
