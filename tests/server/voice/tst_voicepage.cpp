// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/server.h"
#include "server/ui/voicepage.h"
#include "support/scriptedprompts.h"
#include "support/server/fakeserialport.h"

#include <QAction>
#include <QButtonGroup>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

// Drives the sample list page through real mouse clicks, key presses and menu actions, then checks
// both what the widgets show and what the server behind them holds. For each test, init builds a
// fresh server on a temporary folder and shows a page on it. Dialog answers are queued in prompts
// before the click that asks for them, and bytes from the serial line are fed in through port.
// Grid positions are given as column, then row, while the model takes row, then column.
class TestVoicePage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void startsWithDownloadControlsHidden();
    void refusesBuildColumnsButRemembersRow();
    void operatorSizesColumnsAtTheTitleRow();
    void opensFileDialogForPathCells();
    void buildEnablesDownloadAndShowsSize();
    void downloadShowsGaugeAndAborts();

private:
    void click(int column, int row);
    QModelIndex current() const { return page->StringGrid1->currentIndex(); }

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<ScriptedPrompts> prompts;
    // Unlike the other fixture objects, the port is not rebuilt by init, so it is one object
    // across all the tests.
    FakeSerialPort port;
    std::unique_ptr<Server> server;
    std::unique_ptr<VoicePage> page;
};

void TestVoicePage::init() {
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    prompts = std::make_unique<ScriptedPrompts>();
    server = std::make_unique<Server>(dir->path(), *prompts, port);
    page = std::make_unique<VoicePage>(*server);
    // The page needs a size and must be on screen: clicks are aimed by cell geometry, and
    // isVisible() is true just for widgets whose window is shown.
    page->resize(1000, 640);
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
}

void TestVoicePage::cleanup() {
    // Reverse order of init: the page was built on the server, and the server on the prompts, the
    // port and the folder.
    page.reset();
    server.reset();
    prompts.reset();
    dir.reset();
}

void TestVoicePage::click(int column, int row) {
    QTableView *grid = page->StringGrid1;
    const QModelIndex index = grid->model()->index(row, column);
    // visualRect() is in viewport coordinates, so a row further down has to be scrolled into view
    // before its centre can be clicked.
    grid->scrollTo(index);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
}

void TestVoicePage::startsWithDownloadControlsHidden() {
    QVERIFY(page->Gauge1->isHidden());
    QVERIFY(page->Button1->isHidden());
    QCOMPARE(page->Button1->text(), QStringLiteral("Megszakítás"));
    QCOMPARE(page->RadioGroup1Items->checkedId(), 0);
    QCOMPARE(page->RadioGroup1Items->button(1)->text(), QStringLiteral("PRN"));
    QCOMPARE(page->Label21->text(), QStringLiteral(" "));
    // Collecting the texts of the enabled items means a failure names the item that is wrongly on
    // or off.
    QStringList enabled;
    for (QAction *item : {page->sortorles1, page->Sorbeszrsa1, page->sszellts1, page->Betlts2,
                          page->Ments1, page->Mentsmint1, page->Letlts1})
        if (item->isEnabled())
            enabled << item->text();
    QCOMPARE(enabled, (QStringList{QStringLiteral("Összeállítás"), QStringLiteral("Betöltés"),
                                   QStringLiteral("Mentés mint..")}));
    // Row 0 holds the titles, so the start cell is in the first data row.
    QCOMPARE(current(), page->StringGrid1->model()->index(1, 0));
}

void TestVoicePage::operatorSizesColumnsAtTheTitleRow() {
    QTableView *grid = page->StringGrid1;
    QHeaderView *titles = grid->horizontalHeader();
    QVERIFY(titles->isVisible());
    const QAbstractItemModel *model = grid->model();
    for (int column = 0; column < 5; ++column) {
        QCOMPARE(titles->sectionResizeMode(column), QHeaderView::Interactive);
        // The titles live twice, in the header and in model row 0, and must agree; row 0 itself is
        // hidden below.
        QCOMPARE(model->headerData(column, Qt::Horizontal), model->index(0, column).data());
    }
    QCOMPARE(model->headerData(3, Qt::Horizontal).toString(), QStringLiteral("PROMSTART:"));
    QVERIFY(grid->isRowHidden(0));
    QCOMPARE(grid->columnWidth(1), 100);

    // The operator drags the border after column 1 by 40 pixels.
    const int border = titles->sectionViewportPosition(1) + titles->sectionSize(1) - 1;
    // A header takes a press as a resize when it lands at a section's edge, so the drag starts on
    // column 1's last pixel. The width of 100 then grows by the 40 pixels moved, to 140.
    const int y = titles->height() / 2;
    QTest::mousePress(titles->viewport(), Qt::LeftButton, {}, QPoint(border, y));
    QTest::mouseMove(titles->viewport(), QPoint(border + 40, y));
    QTest::mouseRelease(titles->viewport(), Qt::LeftButton, {}, QPoint(border + 40, y));
    QCOMPARE(grid->columnWidth(1), 140);
}

void TestVoicePage::refusesBuildColumnsButRemembersRow() {
    click(1, 5);
    QCOMPARE(current(), page->StringGrid1->model()->index(5, 1));
    QVERIFY(page->sortorles1->isEnabled());

    click(3, 9);
    // Column 3 refuses the click, so the current cell and the selection stay at row 5, yet the
    // list remembers row 9. The current cell and selrow() can therefore differ.
    QCOMPARE(current(), page->StringGrid1->model()->index(5, 1));
    QVERIFY(page->StringGrid1->selectionModel()->isSelected(current()));
    QCOMPARE(server->voiceList.selrow(), 9);

    // The keyboard can't reach the build's columns either.
    click(2, 6);
    QTest::keyClick(page->StringGrid1, Qt::Key_Right);
    QCOMPARE(current(), page->StringGrid1->model()->index(6, 2));
    QCOMPARE(prompts->errors, QStringList());
}

void TestVoicePage::opensFileDialogForPathCells() {
    // The answers are used in order, one per dialog; the null string in the middle stands for a
    // cancelled dialog.
    prompts->openAnswers = {QStringLiteral("/hang/egy.wav"), QString(),
                            QStringLiteral("/hang/ketto.wav")};
    click(2, 4);
    // wavPath() counts samples from 0 and the grid counts rows from 1, so row 4 is sample 3.
    QCOMPARE(server->voiceList.wavPath(3), QStringLiteral("/hang/egy.wav"));
    click(2, 4); // again: cancelled, the path stays
    QCOMPARE(server->voiceList.wavPath(3), QStringLiteral("/hang/egy.wav"));
    QTest::keyClick(page->StringGrid1, Qt::Key_Down);
    QCOMPARE(current(), page->StringGrid1->model()->index(5, 2));
    QCOMPARE(server->voiceList.wavPath(4), QStringLiteral("/hang/ketto.wav"));
    // An empty queue proves that the second click on the already current cell asked again.
    QVERIFY(prompts->openAnswers.isEmpty());
}

void TestVoicePage::buildEnablesDownloadAndShowsSize() {
    page->sszellts1->trigger();
    QCOMPARE(prompts->errors, QStringList());
    QVERIFY(page->Letlts1->isEnabled());
    QCOMPARE(page->Label21->text(), QStringLiteral("PROM Méret:0"));
    // Row 132 is the last one. With no samples the total is 0, and even the last start page is
    // still 1.
    QCOMPARE(page->StringGrid1->model()->index(132, 3).data().toString(), QStringLiteral("1"));
}

void TestVoicePage::downloadShowsGaugeAndAborts() {
    // The download item becomes enabled through a build, so the build comes first.
    page->sszellts1->trigger();
    server->settings.setComportindex(0);
    page->RadioGroup1Items->button(1)->click();
    page->Letlts1->trigger();
    QVERIFY(port.written.startsWith("!PRINTERP"));

    // QByteArrayLiteral keeps the closing zero byte, giving 10 bytes; a conversion from a plain C
    // string would stop before it.
    port.deliver(QByteArrayLiteral("!CENTRAL*\x00"));
    QVERIFY(page->Gauge1->isVisible());
    QVERIFY(page->Button1->isVisible());
    QCOMPARE(page->Gauge1->minimum(), 0);
    QCOMPARE(page->Gauge1->maximum(), 1);
    QCOMPARE(page->Gauge1->value(), 0);

    QTest::mouseClick(page->Button1, Qt::LeftButton);
    QVERIFY(page->Gauge1->isHidden());
    QVERIFY(page->Button1->isHidden());
    // Aborting closes the port and counts as no error.
    QVERIFY(!port.isOpen());
    QCOMPARE(prompts->errors, QStringList());
}

// Widgets need the full application object that this macro creates.
QTEST_MAIN(TestVoicePage)
#include "tst_voicepage.moc"
