// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/codepage.h"
#include "common/terminalprotocol.h"
#include "support/ipconfigfile.h"
#include "support/scriptedprompts.h"
#include "terminal/terminal.h"

#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

namespace {
constexpr int socketWait = 5000;

// Plays the server on loopback: answers every name request with the counter's name
// (empty beyond the eight counters) and every status request with the scripted reply,
// and records every chunk the terminal sent.
class ScriptedServer : public QObject {
public:
    ScriptedServer() {
        server.listen(QHostAddress::LocalHost);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            client = server.nextPendingConnection();
            client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            connect(client, &QTcpSocket::readyRead, this, [this] { answer(); });
        });
    }

    quint16 port() const { return server.serverPort(); }

    QTcpServer server;
    QTcpSocket *client = nullptr;
    QList<QByteArray> chunks;
    QByteArray statusReply = QByteArray("ST\x00 12  2", 9);
    // While set, the replies to status requests wait here, as on a network gone quiet.
    bool holdingReplies = false;
    QByteArray heldReplies;

    // The network is back: the held replies arrive together.
    void releaseReplies() {
        holdingReplies = false;
        client->write(std::exchange(heldReplies, {}));
    }
    const QList<QByteArray> names = {"Kov\xE1"
                                     "cs Anna",
                                     "Szab\xF3 P\xE9ter",
                                     "T\xF3th \xC9va",
                                     "Nagy G\xE1"
                                     "bor",
                                     "P\xE9nzt\xE1r",
                                     "Inform\xE1"
                                     "ci\xF3",
                                     "Vezet\xF5",
                                     "Iroda 8"};

private:
    void answer() {
        const QByteArray chunk = client->readAll();
        chunks.append(chunk);
        if (chunk.startsWith("RT") && chunk.size() >= 3) {
            const int index = quint8(chunk.at(2));
            client->write(QByteArray("TB") + chunk.at(2) + names.value(index));
        } else if (chunk.startsWith("RS")) {
            if (holdingReplies)
                heldReplies += statusReply;
            else
                client->write(statusReply);
        }
    }
};

bool logHasLineStartingWith(const Terminal &terminal, const QString &start) {
    for (const QString &line : terminal.log.lines()) {
        if (line.startsWith(start))
            return true;
    }
    return false;
}
} // namespace

namespace {
// A terminal in its own folder, connected to a scripted server.
struct ConnectedTerminal {
    QTemporaryDir dir;
    ScriptedServer server;
    ScriptedPrompts prompts;
    Terminal terminal{dir.path(), prompts};

    // Saves the counter in ipconfig.dat, starts the terminal and waits until the ten
    // counter names have arrived.
    bool start(int clerkindex) {
        if (!writeIpconfigFile(dir.path(), "127.0.0.1", server.port(), clerkindex))
            return false;
        terminal.start();
        return QTest::qWaitFor([this] { return terminal.counters.entries().size() == 10; },
                               socketWait);
    }
};

// A terminal pointed at a loopback port nobody listens on (yet): started, true once its
// first attempt has failed.
struct TerminalWithoutServer {
    QTemporaryDir dir;
    ScriptedPrompts prompts;
    Terminal terminal{dir.path(), prompts};
    quint16 port = 0;

    bool start() {
        {
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost))
                return false;
            port = probe.serverPort();
        }
        if (!writeIpconfigFile(dir.path(), "127.0.0.1", port, 0))
            return false;
        terminal.start();
        return QTest::qWaitFor(
            [this] { return terminal.errorPanel.caption() == ErrorPanel::socketErrorCaption; },
            socketWait);
    }
};
} // namespace

class TestTerminalConnection : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void learnsNamesAndSelectsSavedCounterLast_data();
    void learnsNamesAndSelectsSavedCounterLast();
    void pollsStatusAndSendsCommands();
    void eachMessageLeavesInItsOwnSend();
    void silentServerShowsThePanelAndTakesBackTheTake();
    void serverClosingShowsDisconnect();
    void newConnectionLearnsNamesAfresh();
    void savingWhileConnectedEndsConnection();
    void firstSaveConnects();
    void refusedConnectionShowsSocketError();
    void connectMenuWhileConnectedChangesNothing();
    void reconnectionWaitsLongerEachTime();
    void terminalStartedBeforeServerConnectsByItself();
    void disconnectMenuStopsReconnecting();
    void examplesThatCouldNotBeCopiedGetNoBox();
};

void TestTerminalConnection::learnsNamesAndSelectsSavedCounterLast_data() {
    QTest::addColumn<int>("clerkindex");
    QTest::addColumn<QString>("caption");
    QTest::newRow("saved counter 3") << 3 << QStringLiteral("4. Nagy Gábor");
    QTest::newRow("no counter saved") << -1 << QString();
}

void TestTerminalConnection::learnsNamesAndSelectsSavedCounterLast() {
    QFETCH(int, clerkindex);
    QFETCH(QString, caption);
    QTemporaryDir dir;
    ScriptedServer server;
    QVERIFY(writeIpconfigFile(dir.path(), "127.0.0.1", server.port(), clerkindex));
    ScriptedPrompts prompts;
    Terminal terminal(dir.path(), prompts);
    QList<int> selectedAtEachName;
    connect(&terminal.counters, &CounterList::entriesChanged, this, [&] {
        if (!terminal.counters.entries().isEmpty())
            selectedAtEachName.append(terminal.counters.selected());
    });
    terminal.start();
    QCOMPARE(terminal.log.lines().value(0), QStringLiteral("CONNECTING..."));

    QTRY_COMPARE_WITH_TIMEOUT(terminal.counters.entries().size(), 10, socketWait);
    QCOMPARE(terminal.Timer1.interval(), 1000);
    QVERIFY(terminal.Timer1.isActive());
    QList<QByteArray> expectedRequests;
    for (int i = 0; i < 10; ++i)
        expectedRequests.append(QByteArray("RT") + char(i));
    QCOMPARE(server.chunks, expectedRequests);
    const QStringList expectedEntries = {QStringLiteral("1. Kovács Anna"),
                                         QStringLiteral("2. Szabó Péter"),
                                         QStringLiteral("3. Tóth Éva"),
                                         QStringLiteral("4. Nagy Gábor"),
                                         QStringLiteral("5. Pénztár"),
                                         QStringLiteral("6. Információ"),
                                         QStringLiteral("7. Vezető"),
                                         QStringLiteral("8. Iroda 8"),
                                         QStringLiteral("9. "),
                                         QStringLiteral("10. ")};
    QCOMPARE(terminal.counters.entries(), expectedEntries);
    QCOMPARE(selectedAtEachName, QList<int>(10, -1));
    QCOMPARE(terminal.counters.selected(), clerkindex);
    QCOMPARE(terminal.connection.msgcount, quint64(10));
    QVERIFY(terminal.log.lines().contains(QStringLiteral("RECEIED 3 BYTES IN THE 10. MSG")));
    QTRY_VERIFY_WITH_TIMEOUT(logHasLineStartingWith(terminal, QStringLiteral("ON CONNECT DONE: ")),
                             socketWait);

    terminal.Timer1Timer();
    QCOMPARE(terminal.caption(), caption);
    QTRY_COMPARE_WITH_TIMEOUT(server.chunks.size(), 11, socketWait);
    QCOMPARE(server.chunks.last(), QByteArray("RS") + counterField(clerkindex));
    QVERIFY(prompts.errors.isEmpty());
}

void TestTerminalConnection::pollsStatusAndSendsCommands() {
    ConnectedTerminal connected;
    QVERIFY(connected.start(3));
    auto &[dir, server, prompts, terminal] = connected;
    // Real ticks stay out of the way; the test drives the timer's slot itself.
    terminal.Timer1.setInterval(3600 * 1000);
    server.chunks.clear();

    const auto expectChunk = [&](const QByteArray &expected) {
        QTRY_COMPARE_WITH_TIMEOUT(server.chunks.size(), 1, socketWait);
        QCOMPARE(server.chunks.takeFirst(), expected);
    };
    terminal.Timer1Timer();
    expectChunk("RS3");
    QTRY_COMPARE_WITH_TIMEOUT(terminal.callPanel.nextTicketText(), QByteArray(" 12"), socketWait);
    QCOMPARE(terminal.callPanel.waitingText(), QByteArray("  2"));

    server.statusReply = QByteArray("ST\x09 12  2", 9);
    terminal.Timer1Timer();
    expectChunk("RS3");
    QTRY_VERIFY_WITH_TIMEOUT(terminal.errorPanel.isVisible(), socketWait);
    QCOMPARE(terminal.errorPanel.caption(), QStringLiteral("NYOMTATÓ HIBA!"));
    QCOMPARE(terminal.errorPanel.flags(), QByteArray("   PE CU    "));
    terminal.Panel1Click();
    QVERIFY(!terminal.errorPanel.isVisible());
    terminal.Timer1Timer(); // the fault lasts: the panel comes back
    expectChunk("RS3");
    QTRY_VERIFY_WITH_TIMEOUT(terminal.errorPanel.isVisible(), socketWait);

    terminal.callPanel.keycontrol('5');
    terminal.callPanel.nextCustomer();
    expectChunk("NN3");
    terminal.callPanel.callGivenNumber();
    expectChunk("NC35");
    terminal.callPanel.repeatLastCall();
    expectChunk("NR3 12");
    terminal.callPanel.deleteNumber();
    expectChunk("ND3 12");
    QVERIFY(prompts.errors.isEmpty());
}

void TestTerminalConnection::eachMessageLeavesInItsOwnSend() {
    ConnectedTerminal connected;
    QVERIFY(connected.start(2));
    auto &[dir, server, prompts, terminal] = connected;
    server.chunks.clear();
    const QTcpSocket &toServer = terminal.connection.ClientSocket1;
    // A tick's status request and a button's command in one pass of the event loop.
    // Between them only the server reads (a wait on its socket alone): the status
    // request has left by itself and is answered before the command is queued.
    terminal.Timer1Timer();
    QCOMPARE(toServer.bytesToWrite(), 0);
    QVERIFY(server.client->waitForReadyRead(socketWait));
    QCOMPARE(server.chunks, QList<QByteArray>{"RS2"});
    terminal.callPanel.nextCustomer();
    QCOMPARE(toServer.bytesToWrite(), 0);
    QVERIFY(server.client->waitForReadyRead(socketWait));
    QCOMPARE(server.chunks, (QList<QByteArray>{"RS2", "NN2"}));
    // The answer to the status request reaches the call panel.
    QTRY_COMPARE_WITH_TIMEOUT(terminal.callPanel.nextTicketText(), QByteArray(" 12"), socketWait);
}

void TestTerminalConnection::silentServerShowsThePanelAndTakesBackTheTake() {
    ConnectedTerminal connected;
    QVERIFY(connected.start(3));
    auto &[dir, server, prompts, terminal] = connected;
    terminal.Timer1.setInterval(3600 * 1000);
    terminal.Timer1Timer();
    QTRY_COMPARE_WITH_TIMEOUT(terminal.callPanel.nextTicketText(), QByteArray(" 12"), socketWait);
    server.chunks.clear();

    server.holdingReplies = true;
    terminal.callPanel.nextCustomer();
    QCOMPARE(terminal.callPanel.numberText(), QByteArray(" 12"));
    QTRY_COMPARE_WITH_TIMEOUT(server.chunks.size(), 1, socketWait);
    for (int tick = 1; tick <= LinkWatch::silentAfterRequests; ++tick) {
        terminal.Timer1Timer();
        QTRY_COMPARE_WITH_TIMEOUT(server.chunks.size(), tick + 1, socketWait);
    }
    QVERIFY(terminal.errorPanel.isVisible());
    QCOMPARE(terminal.errorPanel.caption(), Terminal::silentCaption);
    QCOMPARE(terminal.errorPanel.flags(), toCodepage(Terminal::silentText));
    // The take went out but nothing shows the server has it.
    QCOMPARE(server.chunks.first(), QByteArray("NN3"));
    QCOMPARE(terminal.callPanel.numberText(), QByteArray("0"));
    QCOMPARE(terminal.callPanel.lastcalled, QByteArray());
    QVERIFY(terminal.connection.isConnected());
    // Meanwhile a command goes nowhere and changes nothing.
    terminal.callPanel.nextCustomer();
    terminal.callPanel.deleteNumber();
    QTest::qWait(50);
    QCOMPARE(server.chunks.size(), 1 + LinkWatch::silentAfterRequests);

    // The network is back: the replies, the take shown as done, the panel gone.
    server.releaseReplies();
    QTRY_VERIFY_WITH_TIMEOUT(!terminal.errorPanel.isVisible(), socketWait);
    QTRY_COMPARE_WITH_TIMEOUT(terminal.callPanel.numberText(), QByteArray(" 12"), socketWait);
    QCOMPARE(terminal.callPanel.lastcalled, QByteArray(" 12"));
    QVERIFY(terminal.link.answering());
    QVERIFY(prompts.errors.isEmpty());
}

void TestTerminalConnection::serverClosingShowsDisconnect() {
    ConnectedTerminal connected;
    QVERIFY(connected.start(0));
    auto &[dir, server, prompts, terminal] = connected;
    server.statusReply = QByteArray("ST\x01---  0", 9);
    terminal.Timer1Timer();
    QTRY_VERIFY_WITH_TIMEOUT(terminal.errorPanel.isVisible(), socketWait);

    server.client->close();
    QTRY_COMPARE_WITH_TIMEOUT(terminal.errorPanel.caption(), QStringLiteral("TCP DISCONNECT"),
                              socketWait);
    QVERIFY(terminal.errorPanel.isVisible());
    // The second line says the terminal is on its way back by itself.
    QCOMPARE(terminal.errorPanel.flags(), toCodepage(Terminal::reconnectingText));
    QVERIFY(terminal.reconnection.waiting());
    QVERIFY(!terminal.Timer1.isActive());
    QVERIFY(!terminal.connection.isConnected());
    QVERIFY(!logHasLineStartingWith(terminal, QStringLiteral("Error connecting")));

    // A click hides the panel and the timer polls again, sending nothing.
    terminal.Panel1Click();
    QVERIFY(terminal.Timer1.isActive());
    terminal.Timer1Timer();
    QCOMPARE(terminal.caption(), QStringLiteral("Kalvoró Terminál - KORVANTEX Bt. 2010"));
    QVERIFY(prompts.errors.isEmpty());

    // A second later the terminal is connected again, with nobody pressing "Csatalkozás".
    QTRY_VERIFY_WITH_TIMEOUT(terminal.connection.isConnected(), socketWait);
    QTRY_COMPARE_WITH_TIMEOUT(terminal.counters.entries().size(), 10, socketWait);
    QVERIFY(!terminal.reconnection.waiting());
}

void TestTerminalConnection::newConnectionLearnsNamesAfresh() {
    ConnectedTerminal connected;
    QVERIFY(connected.start(1));
    auto &[dir, server, prompts, terminal] = connected;
    terminal.connection.close();
    QCOMPARE(terminal.errorPanel.caption(), QStringLiteral("TCP DISCONNECT"));
    QTRY_VERIFY_WITH_TIMEOUT(!terminal.connection.isActive(), socketWait);
    server.chunks.clear();

    terminal.connection.Csatalkozs1Click();
    QCOMPARE(terminal.connection.msgcount, quint64(0));
    QTRY_COMPARE_WITH_TIMEOUT(server.chunks.size(), 10, socketWait);
    QCOMPARE(server.chunks.first(), QByteArray("RT\x00", 3));
    QTRY_COMPARE_WITH_TIMEOUT(terminal.counters.selected(), 1, socketWait);
    QCOMPARE(terminal.counters.entries().size(), 10);
    QCOMPARE(terminal.connection.msgcount, quint64(10));
}

void TestTerminalConnection::savingWhileConnectedEndsConnection() {
    QTemporaryDir dir;
    ScriptedServer server;
    QVERIFY(writeIpconfigFile(dir.path(), "127.0.0.1", server.port(), 2));
    ScriptedPrompts prompts;
    Terminal terminal(dir.path(), prompts);
    terminal.start();
    QTRY_COMPARE_WITH_TIMEOUT(terminal.counters.selected(), 2, socketWait);
    QStringList captionsShown;
    connect(&terminal.errorPanel, &ErrorPanel::changed, this, [&] {
        if (terminal.errorPanel.isVisible() &&
            (captionsShown.isEmpty() || captionsShown.last() != terminal.errorPanel.caption()))
            captionsShown.append(terminal.errorPanel.caption());
    });
    terminal.counters.select(5);
    terminal.setup.save();
    QCOMPARE(captionsShown, QStringList{QStringLiteral("TCP DISCONNECT")});
    QVERIFY(!terminal.errorPanel.isVisible());
    QVERIFY(!terminal.connection.isConnected());
    QVERIFY(terminal.Timer1.isActive());
    QCOMPARE(terminal.settings.ipconfigrec.clerkindex(), 5);
    QTRY_VERIFY_WITH_TIMEOUT(server.client->state() == QAbstractSocket::UnconnectedState,
                             socketWait);
    QVERIFY(prompts.errors.isEmpty());
    // A second later the terminal is back by itself, with the saved settings.
    QTRY_VERIFY_WITH_TIMEOUT(terminal.connection.isConnected(), socketWait);
    QTRY_COMPARE_WITH_TIMEOUT(terminal.counters.selected(), 5, socketWait);
}

void TestTerminalConnection::firstSaveConnects() {
    // A terminal set up by hand: no ipconfig.dat at start, then the setup view.
    QTemporaryDir dir;
    ScriptedServer server;
    ScriptedPrompts prompts;
    Terminal terminal(dir.path(), prompts);
    terminal.start();
    QCOMPARE(prompts.errors.size(), 1);
    terminal.setup.Setup1Click();
    terminal.setup.passwordText = QStringLiteral("Ravos907");
    terminal.setup.onPasswordEntered();
    terminal.setup.hostText = QStringLiteral("127.0.0.1");
    terminal.setup.portText = QString::number(server.port());
    terminal.setup.save();
    QCOMPARE(prompts.errors.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(terminal.connection.isConnected(), socketWait);
    QTRY_COMPARE_WITH_TIMEOUT(terminal.counters.entries().size(), 10, socketWait);
    QVERIFY(terminal.Timer1.isActive());
}

void TestTerminalConnection::refusedConnectionShowsSocketError() {
    TerminalWithoutServer unanswered;
    QVERIFY(unanswered.start());
    auto &[dir, prompts, terminal, closedPort] = unanswered;
    QVERIFY(terminal.errorPanel.isVisible());
    QVERIFY(!terminal.Timer1.isActive());
    QCOMPARE(terminal.log.lines(),
             (QStringList{QStringLiteral("CONNECTING..."),
                          QStringLiteral("Error connecting to server! CODE=10061"),
                          QStringLiteral("127.0.0.1:%1").arg(closedPort)}));
    QVERIFY(!terminal.connection.isActive());
    QVERIFY(prompts.errors.isEmpty());
}

void TestTerminalConnection::connectMenuWhileConnectedChangesNothing() {
    ConnectedTerminal connected;
    QVERIFY(connected.start(0));
    auto &[dir, server, prompts, terminal] = connected;
    const QStringList logBefore = terminal.log.lines();
    terminal.connection.Csatalkozs1Click();
    QCOMPARE(terminal.connection.msgcount, quint64(10));
    QVERIFY(terminal.connection.isConnected());
    QCOMPARE(terminal.log.lines(), logBefore);
}

// 1 s, doubling to 30 s, and 1 s again after a connection; trouble reported again
// while an attempt is due changes nothing.
void TestTerminalConnection::reconnectionWaitsLongerEachTime() {
    Reconnection reconnection;
    QList<int> delays;
    for (int attempt = 0; attempt < 8; ++attempt) {
        reconnection.schedule();
        reconnection.schedule();
        delays.append(reconnection.currentDelayMs());
        reconnection.stop();
    }
    QCOMPARE(delays, (QList<int>{1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000}));
    reconnection.connected();
    QVERIFY(!reconnection.waiting());
    reconnection.schedule();
    QVERIFY(reconnection.waiting());
    QCOMPARE(reconnection.currentDelayMs(), 1000);
}

// PCs boot in any order: the server's port is closed when the terminal starts, and the
// terminal connects by itself once the server listens; "Csatalkozás" tries at once.
void TestTerminalConnection::terminalStartedBeforeServerConnectsByItself() {
    TerminalWithoutServer unanswered;
    QVERIFY(unanswered.start());
    auto &[dir, prompts, terminal, port] = unanswered;
    QCOMPARE(terminal.errorPanel.flags(), toCodepage(Terminal::reconnectingText));
    // Attempts 1 s and then 2 s apart fail while nothing listens.
    QTRY_VERIFY_WITH_TIMEOUT(terminal.reconnection.currentDelayMs() == 2000, socketWait);

    ScriptedServer server;
    server.server.close();
    QVERIFY(server.server.listen(QHostAddress::LocalHost, port));
    // The operator does not wait for the next attempt.
    terminal.Csatalkozs1Click();
    QTRY_VERIFY_WITH_TIMEOUT(terminal.connection.isConnected(), 1000);
    QTRY_COMPARE_WITH_TIMEOUT(terminal.counters.entries().size(), 10, socketWait);
    QVERIFY(!terminal.reconnection.waiting());

    // The server goes away and comes back: the terminal finds it by itself.
    server.client->close();
    server.server.close();
    QTRY_VERIFY_WITH_TIMEOUT(!terminal.connection.isConnected(), socketWait);
    QVERIFY(server.server.listen(QHostAddress::LocalHost, port));
    QTRY_VERIFY_WITH_TIMEOUT(terminal.connection.isConnected(), 2 * socketWait);
    QVERIFY(prompts.errors.isEmpty());
}

// "Szétkapcsolás" is the clerk's own choice: no attempt follows it.
void TestTerminalConnection::disconnectMenuStopsReconnecting() {
    ConnectedTerminal connected;
    QVERIFY(connected.start(0));
    auto &[dir, server, prompts, terminal] = connected;
    terminal.Szetkapcsols1Click();
    QCOMPARE(terminal.errorPanel.caption(), QStringLiteral("TCP DISCONNECT"));
    QVERIFY(!terminal.reconnection.waiting());
    QTest::qWait(1500);
    QVERIFY(!terminal.connection.isActive());
    terminal.Csatalkozs1Click();
    QTRY_VERIFY_WITH_TIMEOUT(terminal.connection.isConnected(), socketWait);
}

// The first start said already why ipconfig.dat is missing (the examples could not be
// copied): start-up logs the missing file instead of a box before the window, and does
// not try to connect.
void TestTerminalConnection::examplesThatCouldNotBeCopiedGetNoBox() {
    QTemporaryDir dir;
    ScriptedPrompts prompts;
    Terminal terminal(dir.path(), prompts);
    terminal.examplesMissing = true;
    terminal.start();
    QCOMPARE(prompts.errors, QStringList());
    QCOMPARE(terminal.log.lines().size(), 1);
    QVERIFY(terminal.log.lines().first().contains(QStringLiteral("ipconfig.dat")));
    QVERIFY(!terminal.connection.isActive());
    QVERIFY(!terminal.reconnection.waiting());
}

QTEST_GUILESS_MAIN(TestTerminalConnection)
#include "tst_terminalconnection.moc"
