// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/codepage.h"
#include "common/terminalprotocol.h"
#include "server/kiosk/kioskpresses.h"
#include "server/web/webserver.h"
#include "server/web/websettings.h"
#include "support/escposreader.h"
#include "support/server/cycleticks.h"
#include "support/server/freeterminalport.h"
#include "support/server/serverwithfakes.h"
#include "support/server/socketprinter.h"

#include <memory>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTcpSocket>
#include <QtTest>

// The kiosk of a running server over real loopback HTTP, its receipt printer a raw port
// on loopback: a press issues, prints and answers once its ticket is durable; machines
// web.ini does not name get 403 (the client bound to 127.0.0.2); numbering is shared with
// the printer unit pressing at the same time; a printer that fails loses no ticket and
// the clerk terminals see its fault; a kiosk pressing twenty times a second is slowed
// while the calling keeps its pace.
namespace {
struct HttpReply {
    int status = 0;
    QByteArray body;
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

// One request on a connection of its own from `from`, answered while the event loop
// runs, so that the calling can answer it.
class Request {
public:
    Request(quint16 port, const QByteArray &bytes, const char *from = "127.0.0.1") {
        socket.bind(QHostAddress(QString::fromLatin1(from)));
        socket.connectToHost(QHostAddress::LocalHost, port);
        QObject::connect(&socket, &QTcpSocket::connected, &socket,
                         [this, bytes] { socket.write(bytes); });
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket,
                         [this] { received += socket.readAll(); });
    }
    bool done() const {
        const qsizetype head = received.indexOf("\r\n\r\n");
        if (head < 0)
            return socket.state() == QAbstractSocket::UnconnectedState;
        static const QRegularExpression length(QStringLiteral("Content-Length: (\\d+)"),
                                               QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch match =
            length.match(QString::fromLatin1(received.left(head)));
        return match.hasMatch() && received.size() >= head + 4 + match.captured(1).toInt();
    }
    HttpReply wait(int ms = 10000) {
        const QDeadlineTimer deadline(ms);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const qsizetype head = received.indexOf("\r\n\r\n");
        if (!received.startsWith("HTTP/1.1 ") || head < 0)
            return {};
        return {received.mid(9, 3).toInt(), received.mid(head + 4)};
    }

private:
    QTcpSocket socket;
    QByteArray received;
};

QByteArray pressRequest(const QByteArray &body, const QByteArray &method = "POST") {
    return method +
           " /kiosk/press HTTP/1.1\r\nHost: kiosk\r\nContent-Type: "
           "application/x-www-form-urlencoded\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray getRequest(const QByteArray &path) {
    return "GET " + path + " HTTP/1.1\r\nHost: kiosk\r\n\r\n";
}

const QString phonePage = QStringLiteral("http://192.168.1.20:8080/ticket");
} // namespace

class TestKiosk : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void pressIssuesPrintsAndAnswersOnceDurable();
    void aPressWaitsForItsIssuedEvent_data();
    void aPressWaitsForItsIssuedEvent();
    void pageShowsEveryServiceWithAText();
    void refusesWhatIsNoPress_data();
    void refusesWhatIsNoPress();
    void sharesNumberingWithThePrinterUnit();
    void printerThatFailsLosesNoTicket();
    void kioskPressingTwentyTimesASecondIsSlowed();

private:
    HttpReply press(int button, const char *from = "127.0.0.1") {
        return Request(web->port(), pressRequest("button=" + QByteArray::number(button)), from)
            .wait();
    }
    // The printer status the clerk terminal of counter 1 gets, over its TCP port.
    int terminalPrinterStatus();
    void startWeb(std::chrono::milliseconds pressInterval);
    QStringList kioskLogLines() const;

    std::unique_ptr<ServerWithFakes> office;
    std::unique_ptr<SocketPrinter> printer;
    std::unique_ptr<WebServer> web;
};

void TestKiosk::init() {
    office = std::make_unique<ServerWithFakes>();
    QFile names(office->dir.filePath("irodak.txt"));
    QVERIFY(names.open(QIODevice::WriteOnly));
    for (int counter = 0; counter < 8; ++counter)
        names.write("Pult\r\n");
    names.close();
    QFile buttons(office->dir.filePath("buttontext.txt"));
    QVERIFY(buttons.open(QIODevice::WriteOnly));
    for (int button = 0; button < 8; ++button) {
        // Button 5 has no text: no service behind it.
        const QString first = button == 4   ? QString()
                              : button == 1 ? QStringLiteral("<b>Adó</b> & illeték")
                                            : QStringLiteral("Befizetés %1").arg(button + 1);
        buttons.write(toCodepage(first) + "\r\n" + toCodepage(QStringLiteral("Pénztár")) + "\r\n");
    }
    buttons.write(toCodepage(QStringLiteral("Városháza")) + "\r\n\r\n\r\n");
    buttons.close();
    Server &server = office->server;
    server.start();
    QCOMPARE(office->prompts.errors, QStringList());
    QVERIFY(listenOnFreeTerminalPort(server));
    server.cycle.Communikciinddtsa1Click();
    server.cycle.Timer3.stop(); // the test ticks itself, but for the rush
    printer = std::make_unique<SocketPrinter>();
    QVERIFY(printer->listen());
    startWeb(std::chrono::milliseconds(1));
}

void TestKiosk::startWeb(std::chrono::milliseconds pressInterval) {
    web.reset();
    WebSettings settings;
    settings.address = QHostAddress::LocalHost;
    settings.ticketPage = phonePage;
    settings.kiosk.networks = {QHostAddress::parseSubnet(QStringLiteral("127.0.0.1/32"))};
    PrinterTarget target;
    target.host = QStringLiteral("127.0.0.1");
    target.port = printer->port();
    settings.kiosk.printer = target;
    KioskPresses *kiosk = office->server.kiosk
                              ? office->server.kiosk.get()
                              : &office->server.startKiosk(settings.kiosk, settings.ticketPage);
    WebLimits limits;
    limits.kioskPressInterval = pressInterval;
    web = std::make_unique<WebServer>(office->server, limits);
    QString error;
    QVERIFY2(web->listen(settings, error, kiosk), qPrintable(error));
}

void TestKiosk::cleanup() {
    web.reset();
    office.reset();
    printer.reset();
}

int TestKiosk::terminalPrinterStatus() {
    QTcpSocket terminal;
    terminal.connectToHost(QHostAddress::LocalHost,
                           office->server.terminals.ServerSocket1.serverPort());
    QByteArray reply;
    QObject::connect(&terminal, &QTcpSocket::connected, &terminal,
                     [&terminal] { terminal.write(buildStatusRequest(0)); });
    QObject::connect(&terminal, &QTcpSocket::readyRead, &terminal,
                     [&] { reply += terminal.readAll(); });
    const QDeadlineTimer deadline(5000);
    while (reply.size() < 9 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const std::optional<StatusReply> status = readStatusReply(reply);
    return status ? status->status : -1;
}

QStringList TestKiosk::kioskLogLines() const {
    QStringList lines;
    for (const QByteArray &line : office->server.commlog.lines())
        if (line.startsWith("KIOSZK:"))
            lines << fromCodepage(line);
    return lines;
}

void TestKiosk::pressIssuesPrintsAndAnswersOnceDurable() {
    const HttpReply reply = press(3);
    QCOMPARE(reply.status, 200);
    const QJsonObject answer = reply.json();
    QCOMPARE(answer.value("ticket").toInt(), 1);
    QCOMPARE(answer.value("ahead").toInt(), 0);
    QCOMPARE(answer.value("service").toInt(), 3);
    QCOMPARE(answer.value("printed").toBool(), true);
    const QString id = answer.value("id").toString();
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9]{8}-[0-9]+$")).match(id).hasMatch(),
             qPrintable(id));
    // Answered once the issued event is durable: the history has it.
    QVERIFY(office->server.history.today().calling().identities.value(1) == id);
    // In the queue of button 3, as a unit's press would put it.
    QCOMPARE(office->server.queues.getfifostatus(2), quint32(1 << 16 | 1));
    // The receipt printer got the ticket, once, reading as a printer reads it.
    QVERIFY(printer->waitForPrinted(1, 1000));
    QString error;
    const std::optional<EscPosReceipt> receipt = EscPosReceipt::read(printer->printed, error);
    QVERIFY2(receipt, qPrintable(error));
    QCOMPARE(receipt->cuts, 1);
    QVERIFY(receipt->texts().contains("1"));
    QVERIFY(receipt->texts().contains("Befizetés 3"));
    QVERIFY(receipt->texts().contains("Várakozók száma: 0"));
    QCOMPARE(receipt->qrCodes,
             QList<QByteArray>{(phonePage + QStringLiteral("?n=1&id=") + id).toLatin1()});
    // The phone page follows it by that identity, and so does the QR code on the screen.
    const HttpReply phone =
        Request(web->port(), getRequest("/ticket.json?n=1&id=" + id.toLatin1())).wait();
    QCOMPARE(phone.json().value("state").toString(), QStringLiteral("waiting"));
    const HttpReply code =
        Request(web->port(), getRequest("/kiosk/qr.svg?n=1&id=" + id.toLatin1())).wait();
    QCOMPARE(code.status, 200);
    QVERIFY(code.body.startsWith("<svg") || code.body.contains("<svg"));
}

void TestKiosk::aPressWaitsForItsIssuedEvent_data() {
    QTest::addColumn<int>("writtenAfterMs"); // -1: never
    QTest::newRow("written at once") << 0;
    QTest::newRow("written a second later") << 1000;
    QTest::newRow("never written") << -1;
}

void TestKiosk::aPressWaitsForItsIssuedEvent() {
    // The history's answer to "is the issued event durable?", as the cycle asks it for a
    // unit's print: the kiosk's press asks the same, and neither prints nor answers
    // before it is, or before the cycle's wait for it runs out.
    QFETCH(int, writtenAfterMs);
    Server &server = office->server;
    bool written = writtenAfterMs == 0;
    QList<quint16> printedUnwritten;
    server.cycle.issuedWritten = [&written](quint64) {
        return written;
    };
    server.cycle.printedUnwritten = [&printedUnwritten](quint16 ticket) {
        printedUnwritten << ticket;
    };
    if (writtenAfterMs > 0)
        QTimer::singleShot(writtenAfterMs, &server, [&written, &server] {
            written = true;
            Q_EMIT server.history.eventsWritten();
        });
    QElapsedTimer took;
    took.start();
    const HttpReply reply = press(1);
    const qint64 ms = took.elapsed();
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.json().value("printed").toBool(), true);
    QVERIFY(printer->waitForPrinted(1, 1000));
    const qint64 waitMs = std::chrono::milliseconds(server.kiosk->issuedWait).count();
    if (writtenAfterMs == 0) {
        QVERIFY2(ms < 1000, qPrintable(QString::number(ms)));
    } else if (writtenAfterMs > 0) {
        QVERIFY2(ms >= writtenAfterMs - 50 && ms < waitMs, qPrintable(QString::number(ms)));
    } else {
        // The wait's timer is a coarse one: within 5 % of its time.
        QVERIFY2(ms >= waitMs * 95 / 100 - 50, qPrintable(QString::number(ms)));
    }
    // Printed without its event on disk only when the wait ran out, and said so.
    QCOMPARE(printedUnwritten, writtenAfterMs < 0 ? QList<quint16>{1} : QList<quint16>{});
}

void TestKiosk::pageShowsEveryServiceWithAText() {
    const HttpReply page = Request(web->port(), getRequest("/kiosk")).wait();
    QCOMPARE(page.status, 200);
    for (int button : {1, 3, 4, 6, 7, 8})
        QVERIFY2(page.body.contains("data-button=\"" + QByteArray::number(button) + "\""),
                 qPrintable(QString::number(button)));
    QVERIFY(!page.body.contains("data-button=\"5\""));
    QVERIFY(page.body.contains("&lt;b&gt;Adó&lt;/b&gt; &amp; illeték"));
    QVERIFY(!page.body.contains("<b>Adó</b>"));
}

void TestKiosk::refusesWhatIsNoPress_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<int>("status");
    QTest::newRow("press from a machine not named")
        << pressRequest("button=1") << QByteArray("127.0.0.2") << 403;
    QTest::newRow("page on a machine not named")
        << getRequest("/kiosk") << QByteArray("127.0.0.2") << 403;
    QTest::newRow("press by GET") << getRequest("/kiosk/press") << QByteArray("127.0.0.1") << 405;
    QTest::newRow("QR code of no ticket")
        << getRequest("/kiosk/qr.svg?n=abc&id=20260305-1") << QByteArray("127.0.0.1") << 404;
    QTest::newRow("QR code without an identity")
        << getRequest("/kiosk/qr.svg?n=1") << QByteArray("127.0.0.1") << 404;
    QTest::newRow("no such button") << pressRequest("button=9") << QByteArray("127.0.0.1") << 400;
    QTest::newRow("button 0") << pressRequest("button=0") << QByteArray("127.0.0.1") << 400;
    QTest::newRow("two buttons") << pressRequest("button=1&button=2") << QByteArray("127.0.0.1")
                                 << 400;
    QTest::newRow("empty body") << pressRequest("") << QByteArray("127.0.0.1") << 400;
    QTest::newRow("body too long")
        << pressRequest("button=1&" + QByteArray(100, 'x')) << QByteArray("127.0.0.1") << 413;
    QTest::newRow("a body elsewhere")
        << QByteArray("POST / HTTP/1.1\r\nHost: k\r\nContent-Length: 8\r\n\r\nbutton=1")
        << QByteArray("127.0.0.1") << 405;
}

void TestKiosk::refusesWhatIsNoPress() {
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, from);
    QFETCH(int, status);
    QCOMPARE(Request(web->port(), request, from.constData()).wait().status, status);
    // Nothing was issued, nothing printed.
    QCOMPARE(office->server.queues.ticketcounter(), quint16(1));
    QTest::qWait(50);
    QCOMPARE(printer->printed, QByteArray());
}

void TestKiosk::sharesNumberingWithThePrinterUnit() {
    Server &server = office->server;
    // Kiosk presses in flight while the printer unit's presses come in over the bus.
    QList<std::shared_ptr<Request>> kiosk;
    for (int round = 0; round < 3; ++round) {
        kiosk << std::make_shared<Request>(web->port(), pressRequest("button=2"));
        pressAtPrinter(server, office->port, 0);
    }
    QSet<int> numbers;
    for (const std::shared_ptr<Request> &request : kiosk) {
        const HttpReply reply = request->wait();
        QCOMPARE(reply.status, 200);
        numbers << reply.json().value("ticket").toInt();
    }
    const quint16 unitTickets = quint16(server.queues.getfifostatus(0) >> 16);
    QCOMPARE(unitTickets, quint16(3));
    for (quint16 place = 0; place < unitTickets; ++place)
        numbers << server.queues.waitingTicket(0, place);
    // Six tickets, six numbers, each once.
    QCOMPARE(numbers, QSet<int>({1, 2, 3, 4, 5, 6}));
    QCOMPARE(server.queues.getfifostatus(1) >> 16, quint32(3));
    // The receipt printer printed the kiosk's three and nothing else.
    QVERIFY(printer->waitForPrinted(1, 2000));
    QTRY_COMPARE(EscPosReceipt::tickets(printer->printed).size(), 3);
}

void TestKiosk::printerThatFailsLosesNoTicket() {
    office->server.kiosk->faultCheckInterval = std::chrono::milliseconds(50);
    printer->status = QByteArray("\x1A\x32\x12\x72"); // out of paper
    HttpReply reply = press(1);
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.json().value("printed").toBool(), false);
    QVERIFY(reply.json().value("fault").toString().contains(QStringLiteral("papír")));
    QCOMPARE(terminalPrinterStatus(), 0x01); // PE, as the printer unit's
    // Unplugged: refused, the second failure in a row, said once.
    printer->vanish();
    reply = press(1);
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.json().value("printed").toBool(), false);
    QCOMPARE(reply.json().value("ticket").toInt(), 2);
    reply = press(1);
    QCOMPARE(reply.json().value("ticket").toInt(), 3);
    QCOMPARE(terminalPrinterStatus(), 0x04);
    // Both tickets wait: nothing is lost.
    QCOMPARE(office->server.queues.getfifostatus(0) >> 16, quint32(3));
    // Back with paper: the clerks see the fault end before anyone presses, and the next
    // ticket is printed.
    printer->status = QByteArray("\x12\x12\x12\x12");
    QVERIFY(printer->listen(printer->port()));
    QTRY_COMPARE(terminalPrinterStatus(), 0);
    reply = press(1);
    QCOMPARE(reply.json().value("printed").toBool(), true);
    const QStringList lines = kioskLogLines();
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines[0].contains(QStringLiteral("kifogyott a papír")));
    QVERIFY(lines[1].contains(QStringLiteral("nem érhető el")));
    QVERIFY(lines[2].contains(QStringLiteral("újra nyomtat")));
    QVERIFY(printer->waitForPrinted(1, 1000));
    QCOMPARE(EscPosReceipt::tickets(printer->printed).size(), 1);
}

void TestKiosk::kioskPressingTwentyTimesASecondIsSlowed() {
#ifdef SANITIZED_BUILD
    QSKIP("ten seconds of real time check behaviour, not memory: they run in the normal build");
#endif
    startWeb(WebLimits::defaultKioskPressInterval);
    Server &server = office->server;
    // The units answer every message at once; the cycle runs on its real timer.
    const QByteArray acknowledge("!CENTRAL*\x00", 10);
    QTimer units;
    QObject::connect(&units, &QTimer::timeout, &units, [&] {
        if (!server.bus.lineFree())
            office->port.deliver(acknowledge);
    });
    units.start(10);
    const qsizetype writtenBefore = office->port.written.size();
    server.cycle.Timer3.start();
    std::list<Request> presses;
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < 10000) {
        presses.emplace_back(web->port(), pressRequest("button=4"));
        QTest::qWait(50);
    }
    QList<int> issued;
    int slowed = 0;
    for (Request &request : presses) {
        const HttpReply reply = request.wait(5000);
        if (reply.status == 200)
            issued << reply.json().value("ticket").toInt();
        else if (reply.status == 429)
            ++slowed;
        else
            QFAIL(qPrintable(QStringLiteral("answered %1").arg(reply.status)));
    }
    server.cycle.Timer3.stop();
    units.stop();
    // About one press a second is served, the rest are told to wait: none is lost.
    QVERIFY2(issued.size() >= 9 && issued.size() <= 11, qPrintable(QString::number(issued.size())));
    QCOMPARE(issued.size() + slowed, int(presses.size()));
    QCOMPARE(QSet<int>(issued.cbegin(), issued.cend()).size(), issued.size());
    // The calling kept its pace: a poll every 200 ms, about 50 in the ten seconds.
    const int polls = int(office->port.written.mid(writtenBefore).count("!PRINTERS"));
    QVERIFY2(polls >= 40, qPrintable(QString::number(polls)));
    // Each ticket printed once, with its own number.
    QTRY_COMPARE_WITH_TIMEOUT(EscPosReceipt::tickets(printer->printed).size(), issued.size(), 5000);
    QList<int> printedNumbers;
    for (const QByteArray &ticket : EscPosReceipt::tickets(printer->printed)) {
        QString error;
        const std::optional<EscPosReceipt> receipt = EscPosReceipt::read(ticket, error);
        QVERIFY2(receipt, qPrintable(error));
        const auto number = std::find_if(receipt->lines.cbegin(), receipt->lines.cend(),
                                         [](const EscPosReceipt::Line &l) { return l.width > 1; });
        QVERIFY(number != receipt->lines.cend());
        printedNumbers << number->text.toInt();
    }
    QCOMPARE(printedNumbers, issued);
}

QTEST_GUILESS_MAIN(TestKiosk)
#include "tst_kiosk.moc"
