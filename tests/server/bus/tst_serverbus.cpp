#include "server/server.h"
#include "server/ui/tform1.h"
#include "support/scriptedprompts.h"
#include "support/server/fakeserialport.h"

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

private:
    QTemporaryDir dir;
    ScriptedPrompts prompts;
};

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
    QCOMPARE(server.cycle.commactive, quint8(commactive));
}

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
    port.calls.clear();
    server.shutdown();
    QCOMPARE(port.calls, (QStringList{"discardInput", "discardOutput", "close"}));
    QVERIFY(!server.bus.Timer2.isActive());
}

QTEST_MAIN(TestServerBus)
#include "tst_serverbus.moc"
