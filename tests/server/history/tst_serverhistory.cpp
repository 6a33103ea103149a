// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/codepage.h"
#include "server/server.h"
#include "support/scriptedprompts.h"
#include "support/server/cycleticks.h"
#include "support/server/fakeserialport.h"
#include "support/server/freeterminalport.h"

#include <memory>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

// The history as the server feeds it: a printer's button press, a terminal's commands
// over loopback TCP and the scheduler's announcements each leave their event, and a
// server that did not stop cleanly comes back with its queues.
class TestServerHistory : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void recordsEachEventOfTheTicketsLife();
    void restoresTheDayAfterAnyStopAndSaysSo();
    void aNewDayStartsEmpty();

private:
    // A server in the test's folder, started, with communication running.
    std::unique_ptr<Server> startServer(bool newDay = false);
    void connectTerminal(Server &server, QTcpSocket &terminal);
    // The events table, one "kind ticket queue counter sent remaining" line per event.
    QStringList events();

    std::unique_ptr<QTemporaryDir> dir;
    ScriptedPrompts prompts;
    std::unique_ptr<FakeSerialPort> port;
    const QDateTime now{QDate(2026, 3, 5), QTime(10, 30)};
};

void TestServerHistory::init() {
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    port = std::make_unique<FakeSerialPort>();
}

std::unique_ptr<Server> TestServerHistory::startServer(bool newDay) {
    auto server = std::make_unique<Server>(dir->path(), prompts, *port);
    server->history.clock = [this] {
        return now;
    };
    server->start(newDay);
    listenOnFreeTerminalPort(*server);
    server->settings.setRepeatPosition(4); // 2 announcements
    server->cycle.Communikciinddtsa1Click();
    server->cycle.Timer3.stop(); // the test makes the ticks itself
    return server;
}

void TestServerHistory::connectTerminal(Server &server, QTcpSocket &terminal) {
    terminal.connectToHost(QHostAddress::LocalHost, server.terminals.ServerSocket1.serverPort());
    QVERIFY(terminal.waitForConnected(5000));
}

QStringList TestServerHistory::events() {
    QStringList lines;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "read");
        db.setDatabaseName(dir->filePath("history.sqlite"));
        if (!db.open())
            return {"cannot open"};
        QSqlQuery query("SELECT kind, ticket, queue, counter, sent, remaining FROM events "
                        "ORDER BY id",
                        db);
        while (query.next()) {
            QStringList fields;
            for (int column = 0; column < 6; ++column)
                fields << (query.value(column).isNull() ? "-" : query.value(column).toString());
            lines << fields.join(' ');
        }
    }
    QSqlDatabase::removeDatabase("read");
    return lines;
}

void TestServerHistory::recordsEachEventOfTheTicketsLife() {
    auto server = startServer();
    pressAtPrinter(*server, *port, 1);
    QCOMPARE(server->queues.getfifostatus(1), 1u << 16 | 1u);

    QTcpSocket terminal;
    connectTerminal(*server, terminal);
    terminal.write("NN1");
    QTRY_COMPARE(server->queues.callEntry(1).counter, quint8(1));
    terminal.write("NC27");
    QTRY_COMPARE(server->queues.callEntry(7).counter, quint8(2));
    terminal.write("NR2  7");
    QTRY_COMPARE(events().size(), 4);
    terminal.write("ND27");
    QTRY_COMPARE(server->queues.callEntry(7).counter, Queues::freeEntry);
    // Announcements of ticket 1: one on the line, then one while the port can't open.
    tickUntilAnnounced(*server, *port, 1);
    port->deliver(QByteArray("!CENTRAL*\x00", 10)); // shown
    port->openFailure = 2;
    tickUntilAnnounced(*server, *port, 1); // the repeat, 20 s later
    // Counter 2 sends its customer on to service 3.
    terminal.write("NT13  1");
    QTRY_COMPARE(server->queues.queueOf(1), quint8(2));

    QVERIFY(server->history.flush(5000));
    QCOMPARE(events(),
             (QStringList{"issued 1 1 - 1 -", "taken 1 1 1 - 2", "called 7 - 2 - 2",
                          "repeated 7 - 2 - 2", "deleted 7 - 2 - -", "announced 1 - 1 1 1",
                          "announced 1 - 1 0 0", "transferred 1 2 1 - -"}));
}

void TestServerHistory::restoresTheDayAfterAnyStopAndSaysSo() {
    {
        auto server = startServer();
        pressAtPrinter(*server, *port, 1);
        pressAtPrinter(*server, *port, 1);
        pressAtPrinter(*server, *port, 4);
        server->queues.getfromfifo(1);
        QVERIFY(server->commlog.lines().isEmpty());
    } // gone without shutdown, as after a power cut

    auto restarted = startServer();
    QCOMPARE(restarted->queues.getfifostatus(1), 1u << 16 | 2u);
    QCOMPARE(restarted->queues.getfifostatus(4), 1u << 16 | 3u);
    QCOMPARE(restarted->queues.callEntry(1).counter, quint8(1));
    QCOMPARE(restarted->queues.callEntry(1).remaining, quint8(2));
    QCOMPARE(restarted->queues.ticketcounter(), quint16(4));
    QCOMPARE(restarted->commlog.lines(),
             QList<QByteArray>{toCodepage("A mai sorok visszaálltak a jegytörténetből váratlan "
                                          "leállás után: 2 vár, 1 hívás függőben, a következő "
                                          "sorszám 4")});
    // Numbering goes on: the next press gets ticket 4, behind ticket 2.
    pressAtPrinter(*restarted, *port, 1);
    QCOMPARE(restarted->queues.getfifostatus(1), 2u << 16 | 2u);

    // An orderly stop (closing the window, SIGTERM) keeps the day as well.
    restarted->shutdown();
    restarted.reset();
    auto again = startServer();
    QCOMPARE(again->queues.getfifostatus(1), 2u << 16 | 2u);
    QCOMPARE(again->queues.ticketcounter(), quint16(5));
    QCOMPARE(again->commlog.lines(),
             QList<QByteArray>{toCodepage("A mai sorok visszaálltak a jegytörténetből rendes "
                                          "leállás után: 3 vár, 1 hívás függőben, a következő "
                                          "sorszám 5")});
}

void TestServerHistory::aNewDayStartsEmpty() {
    {
        auto server = startServer();
        pressAtPrinter(*server, *port, 1);
        server->shutdown();
    }
    {
        auto server = startServer(true);
        QCOMPARE(server->queues.getfifostatus(1), quint32(Queues::noTicket));
        QCOMPARE(server->queues.ticketcounter(), quint16(1));
        pressAtPrinter(*server, *port, 2);
        // The operator's menu command, confirmed, empties the day while the server runs.
        prompts.warningAnswer = true;
        server->startNewDay();
        QCOMPARE(server->queues.getfifostatus(2), quint32(Queues::noTicket));
        QCOMPARE(server->queues.ticketcounter(), quint16(1));
        pressAtPrinter(*server, *port, 3);
        QCOMPARE(server->commlog.lines(),
                 QList<QByteArray>(
                     2, toCodepage("Új nap kezdődött: a sorok üresek, a következő sorszám 1")));
        server->shutdown();
    }
    // Only what followed the last new day comes back.
    auto server = startServer();
    QCOMPARE(server->queues.getfifostatus(2), quint32(Queues::noTicket));
    QCOMPARE(server->queues.getfifostatus(3), 1u << 16 | 1u);
    QCOMPARE(server->queues.ticketcounter(), quint16(2));
}

QTEST_GUILESS_MAIN(TestServerHistory)
#include "tst_serverhistory.moc"
