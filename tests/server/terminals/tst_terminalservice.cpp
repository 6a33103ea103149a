// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/server.h"
#include "server/ui/settingspage.h"
#include "server/ui/tform1.h"
#include "support/scriptedprompts.h"
#include "support/server/serverwithfakes.h"

#include <netinet/in.h>
#include <QLabel>
#include <QLineEdit>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

// The TCP listener on real loopback connections: opening and closing it, the status
// label and the port field, the log lines, and a client that floods the server.
class TestTerminalService : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void terminalConnectsPollsAndIsDroppedOnClose();
    void portInUseShowsTheSocketError();
    void unattendedStartPollsAndRetriesATakenPort();
    void operatorAtTheWindowEndsTheRetries();
    void portFieldEnter_data();
    void portFieldEnter();
    void settingsPageLabelAndPortFieldAreWired();
    void coalescedRequestsAreEachActedOn();
    void floodingClientIsReadAndDropped();
    void connectionErrorsAreLogged();
    void connectionFloodLeavesNothingBehind();
};

namespace {
struct Fixture : ServerWithFakes {};

// Bytes that wait in the system's receive queue of a socket, not yet read by Qt.
int unreadInSystem(const QTcpSocket &socket) {
    int pending = 0;
    return ioctl(int(socket.socketDescriptor()), FIONREAD, &pending) == 0 ? pending : -1;
}

// Starts a connection to the loopback port that the system resets at close, as a client
// that vanishes does; -1 when no socket could be made.
int startResettingConnection(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    const linger resetAtClose{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &resetAtClose, sizeof resetAtClose);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    return fd;
}

// A port nobody listens on at this moment.
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::AnyIPv4, 0);
    return probe.serverPort();
}
} // namespace

void TestTerminalService::terminalConnectsPollsAndIsDroppedOnClose() {
    Fixture f;
    TerminalService &terminals = f.server.terminals;
    const quint16 port = freePort();
    f.server.settings.setTcpport(port);
    QCOMPARE(terminals.tcpStatusText(), QStringLiteral("TCP ÁLL"));
    terminals.tcpStatusLabelClick();
    QVERIFY(terminals.listening());
    QCOMPARE(terminals.ServerSocket1.serverPort(), port);
    QCOMPARE(terminals.ServerSocket1.serverAddress(), QHostAddress(QHostAddress::AnyIPv4));
    QCOMPARE(terminals.tcpStatusText(), QStringLiteral("TCP: 0 Kliens"));

    QTcpSocket first;
    QTcpSocket second;
    first.connectToHost(QHostAddress::LocalHost, port);
    second.connectToHost(QHostAddress::LocalHost, port);
    QTRY_COMPARE(terminals.connectionCount(), 2);
    QCOMPARE(terminals.tcpStatusText(), QStringLiteral("TCP: 2 Kliens"));
    QCOMPARE(f.server.commlog.lines(),
             QList<QByteArray>(2, QByteArray("CLIENT CONNECTED 127.0.0.1")));

    f.server.queues.setinfifo(4);
    first.write("RS4");
    QTRY_COMPARE(first.bytesAvailable(), 9);
    QCOMPARE(first.readAll(), QByteArray("ST\x00  1  1", 9));
    second.write("RT\x04");
    QTRY_COMPARE(second.bytesAvailable(), 3);
    QCOMPARE(second.readAll(), QByteArray("TB\x04"));

    second.disconnectFromHost();
    QTRY_COMPARE(terminals.connectionCount(), 1);

    terminals.tcpStatusLabelClick();
    QVERIFY(!terminals.listening());
    QCOMPARE(terminals.connectionCount(), 0);
    QCOMPARE(terminals.tcpStatusText(), QStringLiteral("TCP ÁLL"));
    QTRY_COMPARE(first.state(), QAbstractSocket::UnconnectedState);
    QVERIFY(f.prompts.errors.isEmpty());
    // A terminal's own disconnect is no error.
    QCOMPARE(f.server.commlog.lines().size(), 2);
}

void TestTerminalService::portInUseShowsTheSocketError() {
    Fixture f;
    QTcpServer other;
    QVERIFY(other.listen(QHostAddress::AnyIPv4, 0));
    f.server.settings.setTcpport(other.serverPort());
    f.server.cycle.Communikciinddtsa1Click();
    QVERIFY(!f.server.terminals.listening());
    QCOMPARE(f.server.terminals.tcpStatusText(), QStringLiteral("TCP ÁLL"));
    QCOMPARE(f.prompts.errors.size(), 1);
    // The start command ended with the box: no cycle, no stop item, not active.
    QVERIFY(!f.server.cycle.Timer3.isActive());
    QVERIFY(!f.server.cycle.stopItemEnabled());
    QCOMPARE(f.server.cycle.commactive, quint8(0));
    f.server.Timer1Timer();
    QVERIFY(f.server.cycle.startItemEnabled());
    const QString text = f.prompts.errors.first();
    QVERIFY2(text.startsWith("Windows socket error: ") && text.endsWith(" (10048), on API 'bind'."),
             qPrintable(text));
    // the system's own words stand between the prefix and the code
    QVERIFY(text.size() > QStringLiteral("Windows socket error:  (10048), on API 'bind'.").size());
}

void TestTerminalService::unattendedStartPollsAndRetriesATakenPort() {
    Fixture f;
    TerminalService &terminals = f.server.terminals;
    terminals.listenRetry.setInterval(20);
    auto other = std::make_unique<QTcpServer>();
    QVERIFY(other->listen(QHostAddress::AnyIPv4, 0));
    const quint16 port = other->serverPort();
    f.server.settings.setTcpport(port);
    QSignalSpy raised(&f.server, &Server::noticeRaised);
    QSignalSpy withdrawn(&f.server, &Server::noticeWithdrawn);

    f.server.startCommunication(true);
    // No box: a notice, and the units are polled meanwhile.
    QVERIFY(f.prompts.errors.isEmpty());
    QVERIFY(f.server.cycle.Timer3.isActive());
    QCOMPARE(f.server.cycle.commactive, quint8(1));
    QVERIFY(!terminals.listening());
    QCOMPARE(raised.size(), 1);
    const QString notice = raised.first().first().toString();
    QVERIFY2(notice.contains(QString::number(port)) && notice.contains("(10048), on API 'bind'") &&
                 notice.contains("TCP PORT:"),
             qPrintable(notice));
    // Tried again and again, said once.
    QTest::qWait(100);
    QCOMPARE(raised.size(), 1);
    QVERIFY(terminals.listenRetry.isActive());

    // The other program lets the port go: the listener opens, the notice goes.
    other.reset();
    QTRY_VERIFY(terminals.listening());
    QCOMPARE(terminals.ServerSocket1.serverPort(), port);
    QVERIFY(!terminals.listenRetry.isActive());
    QCOMPARE(withdrawn.size(), 1);
    QCOMPARE(withdrawn.first().first().toString(), notice);
    QTcpSocket clerk;
    clerk.connectToHost(QHostAddress::LocalHost, port);
    QTRY_COMPARE(terminals.connectionCount(), 1);
    QVERIFY(f.prompts.errors.isEmpty());
}

void TestTerminalService::operatorAtTheWindowEndsTheRetries() {
    Fixture f;
    TerminalService &terminals = f.server.terminals;
    QTcpServer other;
    QVERIFY(other.listen(QHostAddress::AnyIPv4, 0));
    f.server.settings.setTcpport(other.serverPort());
    QSignalSpy raised(&f.server, &Server::noticeRaised);
    QSignalSpy withdrawn(&f.server, &Server::noticeWithdrawn);
    f.server.startCommunication(true);
    QCOMPARE(raised.size(), 1);
    QVERIFY(terminals.listenRetry.isActive());

    // The operator clicks "TCP ÁLL": the box, as for any opening by hand; no more retries,
    // and the notice that promised them goes.
    terminals.tcpStatusLabelClick();
    QCOMPARE(f.prompts.errors.size(), 1);
    QVERIFY(!terminals.listenRetry.isActive());
    QCOMPARE(withdrawn.size(), 1);
    QCOMPARE(withdrawn.first().first(), raised.first().first());
}

void TestTerminalService::portFieldEnter_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("tcpport");
    QTest::addColumn<bool>("refused");
    QTest::newRow("10001") << "10001" << 10001 << false;
    QTest::newRow("leading blanks, digits up to the first other character")
        << "  8080x1" << 8080 << false;
    QTest::newRow("empty field is 0") << "" << 0 << false;
    QTest::newRow("65535") << "65535" << 65535 << false;
    QTest::newRow("65536 is refused") << "65536" << 1234 << true;
    QTest::newRow("negative is refused") << "-1" << 1234 << true;
    QTest::newRow("more digits than any number is refused")
        << "99999999999999999999999" << 1234 << true;
}

void TestTerminalService::portFieldEnter() {
    QFETCH(QString, text);
    QFETCH(int, tcpport);
    QFETCH(bool, refused);
    Fixture f;
    f.server.settings.setTcpport(1234);
    f.server.terminals.startserver();
    f.server.terminals.tcpPortEnter(text);
    QVERIFY(!f.server.terminals.listening());
    QCOMPARE(f.server.settings.tcpport(), quint16(tcpport));
    QCOMPARE(f.prompts.errors,
             refused ? QStringList{QStringLiteral("Range check error.")} : QStringList{});
}

void TestTerminalService::settingsPageLabelAndPortFieldAreWired() {
    Fixture f;
    TForm1 window(f.server);
    SettingsPage &page = *window.settingsPage;
    const quint16 port = freePort();
    page.tcpPortEdit->setText(QString::number(port));
    QTest::keyClick(page.tcpPortEdit, Qt::Key_Return);
    QCOMPARE(f.server.settings.tcpport(), port);
    f.server.Timer1Timer();
    QCOMPARE(page.tcpStatusLabel->text(), QStringLiteral("TCP ÁLL"));
    // The typed port is in configdata.dat by the next status tick: a crash keeps it.
    ServerSettings stored(f.server.settings.workdir());
    stored.load();
    QCOMPARE(stored.tcpport(), port);
    QTest::mouseClick(page.tcpStatusLabel, Qt::LeftButton);
    QVERIFY(f.server.terminals.listening());
    QCOMPARE(f.server.terminals.ServerSocket1.serverPort(), port);
    f.server.Timer1Timer();
    QCOMPARE(page.tcpStatusLabel->text(), QStringLiteral("TCP: 0 Kliens"));
    QTest::mouseClick(page.tcpStatusLabel, Qt::LeftButton);
    QVERIFY(!f.server.terminals.listening());
}

void TestTerminalService::coalescedRequestsAreEachActedOn() {
    Fixture f;
    TerminalService &terminals = f.server.terminals;
    Queues &queues = f.server.queues;
    queues.setinfifo(0);
    queues.setinfifo(1);
    queues.setinfifo(2);
    terminals.startserver();
    QTcpSocket clerk;
    clerk.connectToHost(QHostAddress::LocalHost, terminals.ServerSocket1.serverPort());
    QTRY_COMPARE(terminals.connectionCount(), 1);

    // What a terminal's queue holds after a pause on the network, sent with one send:
    // both status requests are answered and the take between them is done.
    clerk.write("RS0NN0RS0");
    QTRY_COMPARE(clerk.bytesAvailable(), 18);
    QCOMPARE(clerk.readAll(), QByteArray("ST\x00  1  1ST\x00---  0", 18));
    QCOMPARE(queues.callEntry(1).counter, quint8(0));

    // Two counters' takes that arrive together: neither is lost.
    clerk.write("NN1NN2");
    QTRY_COMPARE(queues.callEntry(3).counter, quint8(2));
    QCOMPARE(queues.callEntry(2).counter, quint8(1));
    QCOMPARE(queues.getfifostatus(1) >> 16, 0u);
}

void TestTerminalService::floodingClientIsReadAndDropped() {
    Fixture f;
    TerminalService &terminals = f.server.terminals;
    terminals.startserver();
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, terminals.ServerSocket1.serverPort());
    QTRY_COMPARE(terminals.connectionCount(), 1);
    QTcpSocket *accepted = terminals.ServerSocket1.findChild<QTcpSocket *>();
    QVERIFY(accepted);

    // A status request followed at once by 4 MB: one reply, the rest read and dropped.
    client.write("RS0" + QByteArray(4 * 1024 * 1024, 'x'));
    QTRY_VERIFY_WITH_TIMEOUT(client.bytesToWrite() == 0, 20000);
    QTRY_COMPARE(client.bytesAvailable(), 9);
    QTRY_VERIFY(unreadInSystem(*accepted) == 0 && accepted->bytesAvailable() == 0);
    QTest::qWait(50);
    QCOMPARE(client.readAll(), QByteArray("ST\x00---  0", 9));

    // The connection still serves requests.
    client.write("RS1");
    QTRY_COMPARE(client.bytesAvailable(), 9);
    QCOMPARE(client.readAll(), QByteArray("ST\x00---  0", 9));
    QCOMPARE(terminals.connectionCount(), 1);
}

void TestTerminalService::connectionErrorsAreLogged() {
    Fixture f;
    f.server.terminals.ServerSocket1ClientError(QAbstractSocket::NetworkError);
    f.server.terminals.ServerSocket1ClientError(QAbstractSocket::SocketTimeoutError);
    f.server.terminals.ServerSocket1ClientError(QAbstractSocket::RemoteHostClosedError);
    QCOMPARE(f.server.commlog.lines(), (QList<QByteArray>{"error10065", "error10060"}));
    QVERIFY(f.prompts.errors.isEmpty());
}

void TestTerminalService::connectionFloodLeavesNothingBehind() {
    Fixture f;
    TerminalService &terminals = f.server.terminals;
    terminals.startserver();
    const quint16 port = terminals.ServerSocket1.serverPort();
    int accepted = 0;
    connect(&f.server.commlog, &CommLog::lineAppended, [&accepted](const QByteArray &line) {
        accepted += line.startsWith("CLIENT CONNECTED ");
    });

    // Clients connect and reset, a few at once (the listener keeps only 5 waiting),
    // with the status timer ticking now and then as it does every 200 ms.
    const int connections = 3000;
    const int batch = 4;
    for (int made = 0; made < connections; made += batch) {
        QList<int> clients;
        for (int i = 0; i < batch; ++i)
            clients.append(startResettingConnection(port));
        QVERIFY(!clients.contains(-1));
        QTRY_COMPARE_WITH_TIMEOUT(accepted, made + batch, 20000);
        for (const int fd : clients)
            ::close(fd);
        if (made % 200 == 0)
            f.server.Timer1Timer();
    }

    // Every connection is gone again, its socket object included, and the log stays at
    // its limit.
    QTRY_COMPARE_WITH_TIMEOUT(terminals.connectionCount(), 0, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(terminals.ServerSocket1.findChildren<QTcpSocket *>().isEmpty(), 20000);
    QVERIFY2(f.server.commlog.lines().size() <= CommLog::lineLimit,
             qPrintable(QString::number(f.server.commlog.lines().size())));

    // A terminal is still served.
    QTcpSocket terminal;
    terminal.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(terminal.waitForConnected(10000));
    terminal.write("RS0");
    QTRY_COMPARE(terminal.bytesAvailable(), 9);
    QCOMPARE(terminal.readAll(), QByteArray("ST\x00---  0", 9));
}

QTEST_MAIN(TestTerminalService)
#include "tst_terminalservice.moc"
