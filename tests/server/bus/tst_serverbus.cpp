// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/codepage.h"
#include "common/ui/noticearea.h"
#include "server/server.h"
#include "server/ui/tform1.h"
#include "support/scriptedprompts.h"
#include "support/server/fakeserialport.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

// How the server's root and its window drive the bus: port choice, notebook pages and
// shutdown.
class TestServerBus : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pageChangeSwitchesReplyTimer_data();
    void pageChangeSwitchesReplyTimer();
    void notebookOfWindowSwitchesReplyTimer();
    void choosingAnotherPortClosesTheOpenOne();
    void shutdownDiscardsAndClosesPort();
    void unattendedStartNoticesAPortItCannotOpen_data();
    void unattendedStartNoticesAPortItCannotOpen();

private:
    // One test object serves every test here, so the folder and the prompts are shared by all of
    // them. A test that depends on the port index therefore sets it itself.
    QTemporaryDir dir;
    ScriptedPrompts prompts;
};

// The pages are 0 for settings, 1 for voice download and 2 for test. In these rows the timer runs
// afterwards only on page 0 with communication active, whatever its state was before.
void TestServerBus::pageChangeSwitchesReplyTimer_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("commactive");
    QTest::addColumn<bool>("runningBefore");
    QTest::addColumn<bool>("runningAfter");
    QTest::newRow("voice download page stops it") << 1 << 1 << true << false;
    QTest::newRow("test page stops it") << 2 << 1 << true << false;
    QTest::newRow("settings page with communication starts it") << 0 << 1 << false << true;
    QTest::newRow("settings page without communication stops it") << 0 << 0 << true << false;
    // Coming back to the settings page must not stop a timer that is already running.
    QTest::newRow("settings page keeps a running timer") << 0 << 1 << true << true;
}

void TestServerBus::pageChangeSwitchesReplyTimer() {
    QFETCH(int, page);
    QFETCH(int, commactive);
    QFETCH(bool, runningBefore);
    QFETCH(bool, runningAfter);
    // The port is declared before the server that uses it, so it is destroyed after it. The other
    // tests keep this order too.
    FakeSerialPort port;
    Server server(dir.path(), prompts, port);
    // The flag is set directly, which gives the page change its input without starting
    // communication.
    server.cycle.commactive = quint8(commactive);
    if (runningBefore)
        server.bus.Timer2.start();
    server.TabbedNotebook1Change(page);
    QCOMPARE(server.bus.Timer2.isActive(), runningAfter);
    // The page change reads the communication flag but must leave it as it was.
    QCOMPARE(server.cycle.commactive, quint8(commactive));
}

void TestServerBus::notebookOfWindowSwitchesReplyTimer() {
    FakeSerialPort port;
    Server server(dir.path(), prompts, port);
    TForm1 window(server);
    server.cycle.commactive = 1;
    server.bus.Timer2.start();
    // A tab widget reports a page only when the index really changes. Going to page 2 first and
    // then back to 0 gives two real changes, and each must reach the server.
    window.TabbedNotebook1->setCurrentIndex(2);
    QVERIFY(!server.bus.Timer2.isActive());
    window.TabbedNotebook1->setCurrentIndex(0);
    QVERIFY(server.bus.Timer2.isActive());
}

void TestServerBus::choosingAnotherPortClosesTheOpenOne() {
    FakeSerialPort port;
    Server server(dir.path(), prompts, port);
    server.settings.setComportindex(0);
    QVERIFY(server.bus.comportopen());
    // Choosing a port closes the open one and stores the new index but opens nothing. The next
    // comportopen() then picks up COM4, which is /dev/ttyS3 without a map file.
    server.ComboBox1Change(3);
    QVERIFY(!port.isOpen());
    QCOMPARE(server.settings.comportindex(), 3);
    QVERIFY(server.bus.comportopen());
    QCOMPARE(port.devicesOpened, (QStringList{"/dev/ttyS0", "/dev/ttyS3"}));
}

void TestServerBus::shutdownDiscardsAndClosesPort() {
    FakeSerialPort port;
    Server server(dir.path(), prompts, port);
    server.settings.setComportindex(0);
    QVERIFY(server.bus.comportopen());
    server.bus.Timer2.start();
    // Forgetting the calls made while opening leaves only those of shutdown() to compare.
    port.calls.clear();
    server.shutdown();
    // The order counts: both buffers are discarded while the port is still open, and closing comes
    // last.
    QCOMPARE(port.calls, (QStringList{"discardInput", "discardOutput", "close"}));
    QVERIFY(!server.bus.Timer2.isActive());
}

// Each row lists fragments the notice must contain, not its full text. The map file's path comes
// from the shared folder, the same one the server is given, so the advice must name the file that
// is really read.
void TestServerBus::unattendedStartNoticesAPortItCannotOpen_data() {
    QTest::addColumn<int>("comportindex");
    QTest::addColumn<int>("openFailure");
    QTest::addColumn<QStringList>("advice");
    QTest::newRow("no such device: name it in comports.txt")
        << 0 << 2 << QStringList{"COM1 (/dev/ttyS0)", "2-File not found.",
                                 "COM1=/dev/ttyUSB0", dir.filePath("comports.txt"),
                                 "dialout",           "clerk terminals are served"};
    QTest::newRow("held or forbidden: the dialout group")
        << 2 << 5 << QStringList{"COM3 (/dev/ttyS2)", "5-Access denied.", "adduser", "dialout"};
    // With index -1 there is no port to try, so the fake needs no failure code and the notice
    // gives another reason.
    QTest::newRow("no port selected") << -1 << 0 << QStringList{"No serial port is selected"};
}

// A --start nobody watches: no box waits for a click, the clerks are served, and the
// window, the log and the standard error say what to do, once and not at every tick. The
// operator's own start shows the box of a port that can't be opened again.
void TestServerBus::unattendedStartNoticesAPortItCannotOpen() {
    QFETCH(int, comportindex);
    QFETCH(int, openFailure);
    QFETCH(QStringList, advice);
    FakeSerialPort port;
    // The fake is told to fail before the server exists, so no earlier attempt can succeed.
    port.openFailure = openFailure;
    // Separate prompts are used because the boxes are counted here and the shared ones may hold
    // errors of other tests.
    ScriptedPrompts boxes;
    Server server(dir.path(), boxes, port);
    // The window has to exist before the notice is raised, since its notice area is checked for
    // the text afterwards.
    TForm1 window(server);
    server.start();
    boxes.errors.clear(); // the text files this empty folder lacks
    // The port is chosen after start(), so the error list is already empty when the failure under
    // test can occur.
    server.settings.setComportindex(comportindex);
    // Any free port: other tests on this machine may hold 10000.
    server.settings.setTcpport(0);
    QSignalSpy notices(&server, &Server::noticeRaised);

    // The argument true marks a start without an operator, which turns the error box into a
    // notice. The terminals must be listening even though the serial port failed.
    server.startCommunication(true);
    QVERIFY(server.terminals.listening());
    // The timer's handler is called directly, so five ticks pass without waiting. The counts below
    // show that repeated failures add no box and no second notice.
    for (int tick = 0; tick < 5; ++tick)
        server.cycle.Timer3Timer();
    QCOMPARE(boxes.errors, QStringList());
    QCOMPARE(notices.size(), 1);
    const QString notice = notices.at(0).at(0).toString();
    for (const QString &part : advice)
        QVERIFY2(notice.contains(part), qPrintable(notice));
    QCOMPARE(window.notices->texts(), QStringList{notice});
    // The log stores lines in the code page, so the notice is converted before the search.
    QVERIFY(server.commlog.lines().contains(toCodepage(notice)));
    // The window is never shown, so isVisible() would be false here. isVisibleTo() tells whether
    // the area would appear along with its window.
    QVERIFY(window.notices->isVisibleTo(&window));
    // The operator dismisses it when read; nothing else does.
    window.notices->findChild<QPushButton *>()->click();
    QCOMPARE(window.notices->texts(), QStringList());
    QVERIFY(!window.notices->isVisibleTo(&window));

    // The operator's start command is watched: its failure gets the box again.
    server.cycle.Kommunikcilelltsa1Click();
    // The start goes through the window's own action, as an operator's click would, and the next
    // tick meets the same unusable port.
    window.Communikciinddtsa1->trigger();
    server.cycle.Timer3Timer();
    QCOMPARE(boxes.errors.size(), 1);
    // The notice count stays at 1: a watched start reports through the box instead of the notice,
    // not through both.
    QCOMPARE(notices.size(), 1);
    server.shutdown();
}

// The tests create widgets, which need a QApplication, so the GUI-less main would not do here.
QTEST_MAIN(TestServerBus)
#include "tst_serverbus.moc"
