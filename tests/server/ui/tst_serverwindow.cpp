// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ui/closeonsignal.h"
#include "server/core/queueoverview.h"
#include "server/server.h"
#include "server/ui/queuepage.h"
#include "server/ui/settingspage.h"
#include "server/ui/tform1.h"
#include "support/scriptedprompts.h"
#include "support/server/fakeserialport.h"

#include <csignal>
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

// The server window's start-up, its settings controls and its close path.
class TestServerWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstStartInEmptyFolder();
    void storedSettingsReachTheControls();
    // Qt Test pairs this slot with the test of the same name without "_data" and runs that test
    // once for each row, so the two names must change together.
    void storedPortOutsideTheListStays_data();
    void storedPortOutsideTheListStays();
    void barsAndPortListChangeTheSettings();
    void terminationSignalClosesAndSaves();
    void statusTimerTrimsTheLogView();
    void logViewStaysBoundedUnderAFlood();
    void takingATicketBringsTheCallForward();
    void queuePageFollowsTheStatusTick();
    void versionEntryShowsTheVersionLine();

private:
    static QByteArray readConfig(const QTemporaryDir &dir);
};

namespace {
// One running program for a test: the server on scripted prompts and a fake serial port, with its
// window filled from the settings. The folder must outlive it, so tests declare their
// QTemporaryDir first.
struct Started {
    explicit Started(const QString &dir) : server(dir, prompts, port), window(server) {
        server.start();
        window.settingsPage->applySettings();
    }
    // Declaration order matters here: members are built top to bottom and destroyed in reverse.
    // The server is built from prompts and port, and the window from the server, so each has to
    // stand below what it uses.
    ScriptedPrompts prompts;
    FakeSerialPort port;
    Server server;
    TForm1 window;
};
} // namespace

// Yields an empty array when the file cannot be opened, so a configuration that was never saved
// fails the comparison with the ten expected bytes.
QByteArray TestServerWindow::readConfig(const QTemporaryDir &dir) {
    QFile file(dir.filePath(QStringLiteral("configdata.dat")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestServerWindow::firstStartInEmptyFolder() {
    QTemporaryDir dir;
    {
        Started started(dir.path());
        // The whole list is compared, so the order of the two messages counts, and an extra one,
        // for instance about the absent configdata.dat, would fail the test.
        QCOMPARE(started.prompts.errors,
                 QStringList(
                     {"Cannot open file " + dir.filePath(QStringLiteral("irodak.txt")) + ".",
                      "Cannot open file " + dir.filePath(QStringLiteral("buttontext.txt")) + "."}));
        SettingsPage &page = *started.window.settingsPage;
        QCOMPARE(page.ComboBox1->currentText(), QStringLiteral("COM1"));
        // The example's port, never 0: with 0 the system would pick one no clerk knows.
        QCOMPARE(page.tcpPortEdit->text(), QStringLiteral("10000"));
        QCOMPARE(page.cutTimeLabel->text(), QStringLiteral("140"));
        QCOMPARE(page.dpyVolumeLabel->text(), QStringLiteral("255"));
        QCOMPARE(page.prnVolumeLabel->text(), QStringLiteral("255"));
        QCOMPARE(page.repeatLabel->text(), QStringLiteral("1"));
        QCOMPARE(page.tcpStatusLabel->text(), QStringLiteral("TCP ÁLL"));
        QVERIFY(started.server.Timer1.isActive());
        QCOMPARE(started.server.Timer1.interval(), 200);
        QVERIFY(started.window.close());
        QVERIFY(!started.server.Timer1.isActive());
    }
    // The saved record is ten bytes. Bytes 0 to 3 are the port list index, low byte first; 10 27
    // is 0x2710, the TCP port 10000; 0x50 is the cut bar's position 80, shown above as 140. The
    // two volume positions follow, display before printer, then the repeat byte. The explicit
    // length keeps the zero bytes, at which a plain C string would end.
    QCOMPARE(readConfig(dir), QByteArray("\0\0\0\0\x10\x27\x50\0\0\x01", 10));
}

void TestServerWindow::storedSettingsReachTheControls() {
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("configdata.dat")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("\x02\0\0\0\x10\x27\xc8\x05\x37\x09", 10));
    file.close();

    Started started(dir.path());
    SettingsPage &page = *started.window.settingsPage;
    // The stored index counts from 0, so 2 selects COM3.
    QCOMPARE(page.ComboBox1->currentText(), QStringLiteral("COM3"));
    QCOMPARE(page.tcpPortEdit->text(), QStringLiteral("10000"));
    QCOMPARE(page.cutTimeBar->value(), 140);
    // The bars run against the values they set. The cut time is 220 minus the position, so 140
    // gives 80. The volumes are 255 minus the position: 5 gives 250 for the display, and 0x37,
    // which is 55, gives 200 for the printer.
    QCOMPARE(page.cutTimeLabel->text(), QStringLiteral("80"));
    QCOMPARE(page.dpyVolumeLabel->text(), QStringLiteral("250"));
    QCOMPARE(page.prnVolumeLabel->text(), QStringLiteral("200"));
    QCOMPARE(page.repeatBar->value(), 1); // the top of the bar
    QCOMPARE(page.repeatLabel->text(), QStringLiteral("5"));
}

void TestServerWindow::storedPortOutsideTheListStays_data() {
    QTest::addColumn<QByteArray>("stored");
    // The index expected from the four stored bytes, read as a signed number with the low byte
    // first: e8 03 00 00 is 0x03e8, or 1000, and f9 ff ff ff is -7.
    QTest::addColumn<int>("comportindex");
    QTest::newRow("16") << QByteArray("\x10\0\0\0", 4) << 16;
    QTest::newRow("1000") << QByteArray("\xe8\x03\0\0", 4) << 1000;
    QTest::newRow("-1, none selected") << QByteArray("\xff\xff\xff\xff", 4) << -1;
    QTest::newRow("-7") << QByteArray("\xf9\xff\xff\xff", 4) << -7;
}

void TestServerWindow::storedPortOutsideTheListStays() {
    QFETCH(QByteArray, stored);
    QFETCH(int, comportindex);
    const QByteArray record = stored + QByteArray("\x10\x27\x50\0\0\x01", 6);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("configdata.dat")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(record);
    file.close();
    {
        Started started(dir.path());
        SettingsPage &page = *started.window.settingsPage;
        // The list shows no selection for such an index, yet the setting keeps the stored number.
        // If filling the controls wrote the list's -1 back, closing the window would overwrite the
        // user's 16 or 1000.
        QCOMPARE(page.ComboBox1->currentIndex(), -1);
        QCOMPARE(page.ComboBox1->currentText(), QString());
        QCOMPARE(started.server.settings.comportindex(), comportindex);
        QVERIFY(started.window.close());
    }
    QCOMPARE(readConfig(dir), record);
}

void TestServerWindow::barsAndPortListChangeTheSettings() {
    QTemporaryDir dir;
    Started started(dir.path());
    SettingsPage &page = *started.window.settingsPage;
    ServerSettings &settings = started.server.settings;

    page.dpyVolumeBar->setValue(55);
    QCOMPARE(page.dpyVolumeLabel->text(), QStringLiteral("200"));
    QCOMPARE(settings.dpyVolume(), 200);
    // The repeat count is 6 minus the bar's position, so 2 gives 4.
    page.repeatBar->setValue(2);
    QCOMPARE(settings.repeatnum(), 4);
    QCOMPARE(page.repeatLabel->text(), QStringLiteral("4"));
    page.cutTimeBar->setValue(120);
    QCOMPARE(settings.cutTime(), 100);

    page.ComboBox1->setCurrentIndex(15);
    QCOMPARE(settings.comportindex(), 15);
    // Typed text that matches no entry sets the index to -1 instead of leaving the earlier 15 in
    // force.
    page.ComboBox1->setEditText(QStringLiteral("COM99"));
    QCOMPARE(settings.comportindex(), -1);
}

void TestServerWindow::terminationSignalClosesAndSaves() {
    QTemporaryDir dir;
    Started started(dir.path());
    started.window.show();
    started.window.settingsPage->prnVolumeBar->setValue(5);
    // This has to come before the raise: SIGTERM's default action would end the test process
    // itself.
    closeOnTerminationSignals(&started.window);
    std::raise(SIGTERM);
    QTRY_VERIFY_WITH_TIMEOUT(!started.window.isVisible(), 5000);
    // Only byte 8, the printer volume's position, differs from a first start's record. The window
    // object still exists here, so the saving belongs to the close and not to destruction.
    QCOMPARE(readConfig(dir), QByteArray("\0\0\0\0\x10\x27\x50\0\x05\x01", 10));
}

void TestServerWindow::statusTimerTrimsTheLogView() {
    QTemporaryDir dir;
    Started started(dir.path());
    for (int i = 0; i < 1002; ++i)
        started.server.commlog.append("line " + QByteArray::number(i));
    started.server.Timer1Timer();
    started.server.Timer1Timer();
    const QString shown = started.window.settingsPage->logView->toPlainText();
    // 1002 lines less the two oldest leave 1000, and 999 line breaks separate them, as none
    // follows the last.
    QCOMPARE(shown.count(QLatin1Char('\n')), 999);
    QVERIFY(shown.startsWith(QStringLiteral("line 2\n")));
    QVERIFY(shown.endsWith(QStringLiteral("line 1001")));
}

void TestServerWindow::logViewStaysBoundedUnderAFlood() {
    QTemporaryDir dir;
    Started started(dir.path());
    // No status tick is called and no event loop runs between the appends, so the view's limit has
    // to hold without the timer's trimming.
    for (int i = 0; i < 3000; ++i)
        started.server.commlog.append("CLIENT CONNECTED " + QByteArray::number(i));
    const QPlainTextEdit &view = *started.window.settingsPage->logView;
    QCOMPARE(view.document()->blockCount(), CommLog::lineLimit);
    QVERIFY(view.toPlainText().endsWith(QStringLiteral("CLIENT CONNECTED 2999")));
    // Nothing of the removed lines is kept for undoing.
    QCOMPARE(view.document()->availableUndoSteps(), 0);
}

void TestServerWindow::takingATicketBringsTheCallForward() {
    QTemporaryDir dir;
    Started started(dir.path());
    // An arbitrary value different from 90, so that both an unwanted change and a missing one show
    // up.
    started.server.cycle.polltick = 37;
    started.server.queues.getfromfifo(0);
    QCOMPARE(started.server.cycle.polltick, quint8(37)); // empty queue: nothing happens
    started.server.queues.setinfifo(0);
    started.server.queues.getfromfifo(0);
    QCOMPARE(started.server.cycle.polltick, quint8(90));
}

void TestServerWindow::queuePageFollowsTheStatusTick() {
    QTemporaryDir dir;
    Started started(dir.path());
    QCOMPARE(started.window.TabbedNotebook1->tabText(3), QStringLiteral("Sorok"));
    const QTableView *grid = started.window.queuePage->grid;
    QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    const QModelIndex waiting = grid->model()->index(1, QueueOverview::Waiting);
    QCOMPARE(waiting.data().toString(), QStringLiteral("0"));
    started.server.queues.setinfifo(1);
    // The page is brought up to date by the status tick. The index taken before it is read again
    // afterwards, which relies on the model keeping its rows in place.
    started.server.Timer1Timer();
    QCOMPARE(waiting.data().toString(), QStringLiteral("1"));
}

void TestServerWindow::versionEntryShowsTheVersionLine() {
    QTemporaryDir dir;
    ScriptedPrompts prompts;
    FakeSerialPort port;
    Server server(dir.path(), prompts, port);
    // Declared ahead of the window, which receives its address, so that it is destroyed after the
    // window. Started passes no version, which is why this test builds its own objects.
    const VersionResource version{"040E04E2", {{"FileVersion", "1.0.0.2"}}};
    TForm1 window(server, &version);
    window.Vezi1->trigger();
    QCOMPARE(prompts.informations.size(), 1);
    QVERIFY(prompts.informations.first().startsWith(QStringLiteral("Information\n''   ")));
}

// Widgets need a QApplication, which this macro creates; the guiless variant would not do.
QTEST_MAIN(TestServerWindow)
#include "tst_serverwindow.moc"
