// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/codepage.h"
#include "common/ui/noticearea.h"
#include "server/bus/openfailureadvice.h"
#include "server/server.h"
#include "server/ui/tform1.h"
#include "support/scriptedprompts.h"
#include "support/server/fakeserialport.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>
#include <unistd.h>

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
    void theNoticeFollowsThePortsFailures();
    void heldIsToldApartFromDenied();

private:
    // One folder serves every test of this object. A file left in it, such as comports.txt, would
    // change the devices later tests expect, so a test that writes one has to remove it.
    QTemporaryDir dir;
    ScriptedPrompts prompts;
};

// The timer runs after the change only for page 0 with commactive 1. The last row starts from a
// running timer, so entering the page must not toggle it off.
void TestServerBus::pageChangeSwitchesReplyTimer_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("commactive");
    QTest::addColumn<bool>("runningBefore");
    QTest::addColumn<bool>("runningAfter");
    QTest::newRow("voice download page stops it") << 1 << 1 << true << false;
    QTest::newRow("test page stops it") << 2 << 1 << true << false;
    QTest::newRow("settings page with communication starts it") << 0 << 1 << false << true;
    QTest::newRow("settings page without communication stops it") << 0 << 0 << true << false;
    QTest::newRow("settings page keeps a running timer") << 0 << 1 << true << true;
}

void TestServerBus::pageChangeSwitchesReplyTimer() {
    QFETCH(int, page);
    QFETCH(int, commactive);
    QFETCH(bool, runningBefore);
    QFETCH(bool, runningAfter);
    FakeSerialPort port;
    Server server(dir.path(), prompts, port);
    server.cycle.commactive = quint8(commactive);
    if (runningBefore)
        server.bus.Timer2.start();
    server.TabbedNotebook1Change(page);
    QCOMPARE(server.bus.Timer2.isActive(), runningAfter);
    // Changing the page touches the timer only; commactive keeps its value, which is what lets a
    // return to page 0 start the timer again.
    QCOMPARE(server.cycle.commactive, quint8(commactive));
}

// Takes the same path from the window: the tab widget's change of page has to reach the server.
// QTabWidget signals only a real change of index, so the test goes to page 2 before it returns to
// 0.
void TestServerBus::notebookOfWindowSwitchesReplyTimer() {
    FakeSerialPort port;
    Server server(dir.path(), prompts, port);
    TForm1 window(server);
    server.cycle.commactive = 1;
    server.bus.Timer2.start();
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
    // Choosing a port closes the open one and stores the index, but opens nothing. The next
    // comportopen() then uses the new choice: index 3 is COM4, which without a map is /dev/ttyS3.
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
    // Dropping the calls made while opening leaves only those of shutdown() to compare, and they
    // are compared in order: both buffers are discarded while the port is still open, then it is
    // closed.
    port.calls.clear();
    server.shutdown();
    QCOMPARE(port.calls, (QStringList{"discardInput", "discardOutput", "close"}));
    QVERIFY(!server.bus.Timer2.isActive());
}

// Each row pairs a port choice and the fake's failure code with pieces the notice must contain.
// Index 2 shows as COM3 (/dev/ttyS2), and index -1 means no port is chosen, so there the failure
// code stays 0. The first row names a path in the shared folder, which the test must use too.
void TestServerBus::unattendedStartNoticesAPortItCannotOpen_data() {
    QTest::addColumn<int>("comportindex");
    QTest::addColumn<int>("openFailure");
    QTest::addColumn<QStringList>("advice");
    QTest::newRow("no such device: name it in comports.txt")
        << 0 << 2
        << QStringList{"COM1 (/dev/ttyS0)", "nincs ilyen eszköz",         "2-File not found.",
                       "COM1=/dev/ttyUSB0", dir.filePath("comports.txt"), "közben kiszolgálja"};
    QTest::newRow("not a serial device: mend its line")
        << 2 << -1 << QStringList{"COM3 (/dev/ttyS2)", "nem soros vonal", "COM3="};
    QTest::newRow("no port selected") << -1 << 0 << QStringList{"Nincs kiválasztva soros port"};
}

// A --start nobody watches: no box waits for a click, the clerks are served, and the
// window, the log and the standard error say what to do, once and not at every tick. The
// operator's own start shows the box of a port that can't be opened again.
void TestServerBus::unattendedStartNoticesAPortItCannotOpen() {
    QFETCH(int, comportindex);
    QFETCH(int, openFailure);
    QFETCH(QStringList, advice);
    FakeSerialPort port;
    port.openFailure = openFailure;
    // These prompts are the test's own, so that boxes raised by other tests through the shared
    // member can't upset the counts below.
    ScriptedPrompts boxes;
    Server server(dir.path(), boxes, port);
    TForm1 window(server);
    server.start();
    boxes.errors.clear(); // the text files this empty folder lacks
    server.settings.setComportindex(comportindex);
    // Any free port: other tests on this machine may hold 10000.
    server.settings.setTcpport(0);
    // The spy is set up before communication starts; a notice raised during the start itself
    // counts as well.
    QSignalSpy notices(&server, &Server::noticeRaised);

    // The argument true marks the start as unattended. The terminals must be listening even though
    // the serial port can't be opened.
    server.startCommunication(true);
    QVERIFY(server.terminals.listening());
    for (int tick = 0; tick < 5; ++tick)
        server.cycle.Timer3Timer();
    QCOMPARE(boxes.errors, QStringList());
    // Five ticks meet the same failure, yet only one notice is raised and no box appears.
    QCOMPARE(notices.size(), 1);
    const QString notice = notices.at(0).at(0).toString();
    for (const QString &part : advice)
        QVERIFY2(notice.contains(part), qPrintable(notice));
    QCOMPARE(window.notices->texts(), QStringList{notice});
    // The log holds its lines in the code page, so the notice has to be converted before it is
    // looked for.
    QVERIFY(server.commlog.lines().contains(toCodepage(notice)));
    // The window is not shown in this test, so isVisible() would be false whatever the notices do.
    // isVisibleTo() asks whether they would show if the window did.
    QVERIFY(window.notices->isVisibleTo(&window));
    // The operator dismisses it when read; nothing else does.
    window.notices->findChild<QPushButton *>()->click();
    QCOMPARE(window.notices->texts(), QStringList());
    QVERIFY(!window.notices->isVisibleTo(&window));

    // The operator's start command is watched: its failure gets the box again.
    server.cycle.Kommunikcilelltsa1Click();
    // The start goes through the window's menu action and not through startCommunication(true),
    // which is what makes it an attended one. The failure at the next tick then adds a box, and
    // the count of notices stays at 1.
    window.Communikciinddtsa1->trigger();
    server.cycle.Timer3Timer();
    QCOMPARE(boxes.errors.size(), 1);
    QCOMPARE(notices.size(), 1);
    server.shutdown();
}

// The administrator mends one failure and meets the next: each is said when it comes,
// the notice of the last one goes when the port opens.
void TestServerBus::theNoticeFollowsThePortsFailures() {
    // One server goes through three states of the port: no such device, not a serial device, and
    // open. The fake's failure code is changed between ticks, as if someone mended the setup while
    // the server runs.
    FakeSerialPort port;
    port.openFailure = 2;
    ScriptedPrompts boxes;
    Server server(dir.path(), boxes, port);
    TForm1 window(server);
    server.start();
    boxes.errors.clear();
    server.settings.setComportindex(0);
    server.settings.setTcpport(0);
    server.startCommunication(true);
    server.cycle.Timer3Timer();
    QCOMPARE(window.notices->texts().size(), 1);
    QVERIFY(window.notices->texts().first().contains("/dev/ttyS0"));

    QFile comports(dir.filePath("comports.txt"));
    QVERIFY(comports.open(QIODevice::WriteOnly));
    comports.write("COM1=/dev/ttyUSB0\n");
    // Closing flushes the line to disk before the next tick. That tick must read the map anew,
    // since the second notice already names /dev/ttyUSB0.
    comports.close();
    port.openFailure = -1;
    // The first tick meets the new failure and the second repeats it. There is still one notice,
    // so the new text has replaced the old one and the repeat added nothing.
    server.cycle.Timer3Timer();
    server.cycle.Timer3Timer();
    QCOMPARE(window.notices->texts().size(), 1);
    const QString second = window.notices->texts().first();
    QVERIFY2(second.contains("COM1 (/dev/ttyUSB0)") && second.contains("nem soros vonal"),
             qPrintable(second));

    // With 0 the fake lets the port open. The notice goes without a click, and the log gets a line
    // saying that the port opened.
    port.openFailure = 0;
    server.cycle.Timer3Timer();
    QCOMPARE(window.notices->texts(), QStringList());
    QVERIFY(server.commlog.lines().contains(toCodepage("A kijelzők soros portja megnyílt.")));
    QCOMPARE(boxes.errors, QStringList());
    // The folder is shared with the other tests, which expect COM1 to be /dev/ttyS0, so the map
    // must go.
    QVERIFY(QFile::remove(dir.filePath("comports.txt")));
    server.shutdown();
}

// Code 5 alone doesn't tell a held device from a forbidden one; the rights on the file decide. A
// file this user may read and write gives HeldByAnother, and the same file with writing taken away
// gives AccessDenied.
void TestServerBus::heldIsToldApartFromDenied() {
    QTemporaryFile device;
    QVERIFY(device.open());
    QCOMPARE(openFailureKind("COM1", 5, device.fileName()), OpenFailureKind::HeldByAnother);
    QCOMPARE(openFailureKind("COM1", 2, device.fileName()), OpenFailureKind::NoSuchDevice);
    QCOMPARE(openFailureKind("", 0, QString()), OpenFailureKind::NoPortSelected);
    // The two advices must not mix: the dialout group helps only where rights are lacking, so it
    // may not appear when another program holds the port.
    const QString held = openFailureAdvice("COM1", device.fileName(), "5-Access denied.",
                                           OpenFailureKind::HeldByAnother, "comports.txt");
    QVERIFY2(held.contains("másik program") && !held.contains("dialout"), qPrintable(held));
    const QString denied = openFailureAdvice("COM1", "/dev/ttyUSB0", "5-Access denied.",
                                             OpenFailureKind::AccessDenied, "comports.txt");
    QVERIFY2(denied.contains("hozzáférés megtagadva") && denied.contains("dialout"),
             qPrintable(denied));
    // The skip stands after the checks that don't depend on rights, so those still run for root.
    if (::geteuid() == 0)
        QSKIP("root may open any device: no rights to be denied here");
    // Reading alone is left to the owner. The handle opened above keeps its access, but a new
    // check of the path finds that writing is not allowed.
    QVERIFY(device.setPermissions(QFileDevice::ReadOwner));
    QCOMPARE(openFailureKind("COM1", 5, device.fileName()), OpenFailureKind::AccessDenied);
}

// The window is made of widgets, which need a full QApplication, so the guiless main of the tests
// without a window would not do here.
QTEST_MAIN(TestServerBus)
#include "tst_serverbus.moc"
