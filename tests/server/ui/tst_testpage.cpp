// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/server.h"
#include "server/ui/testpage.h"
#include "server/ui/tform1.h"
#include "support/scriptedprompts.h"
#include "support/server/serverwithfakes.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

// The "Teszt" page's wiring: its controls as they start, what it reads from them into
// the test messages and the printer status it shows.
class TestTestPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void controlsStartAsDescribed();
    void typedNumbersAndCellsReachTheDisplayCall();
    void chosenButtonsTextsGoToTheTicket();
    void statusFieldShowsAcknowledgedByte();
};

namespace {
struct Window : ServerWithFakes {
    // The server in the base class is built before the window that takes it by reference, and it
    // is destroyed after the window.
    Window() : window(server) { server.settings.setComportindex(0); }
    TestPage &page() { return *window.testPage; }
    TForm1 window;
};

// Each key goes where the keyboard focus is at that moment, as typing does: the first
// key typed into the grid opens the cell's editor, the rest go to the editor.
void type(const QString &keys) {
    for (const QChar key : keys) {
        QWidget *focused = QApplication::focusWidget();
        // QVERIFY returns from this helper alone, so without a focused widget the remaining keys
        // are skipped and the test is marked failed, while the calling test goes on to its next
        // line.
        QVERIFY(focused);
        QTest::keyClicks(focused, QString(key));
    }
}
} // namespace

void TestTestPage::controlsStartAsDescribed() {
    Window w;
    QCOMPARE(w.window.TabbedNotebook1->widget(2), &w.page());
    QCOMPARE(w.window.TabbedNotebook1->tabText(2), QStringLiteral("Teszt"));
    TestPage &page = w.page();
    QCOMPARE(page.MaskEdit1->text(), QStringLiteral("000"));
    QCOMPARE(page.MaskEdit2->text(), QStringLiteral("0"));
    QCOMPARE(page.MaskEdit3->text(), QStringLiteral("00"));
    QCOMPARE(page.Edit6->text(), QStringLiteral("00"));
    QVERIFY(page.Edit6->isReadOnly());
    QCOMPARE(page.MaskEdit3->toolTip(), QStringLiteral("A nyomtatón kiírandó várakozók száma"));
    QCOMPARE(page.Edit6->toolTip(), QStringLiteral("Beérkező nyomtatóállapot"));
    QCOMPARE(page.StringGrid4->rowCount(), 1);
    QCOMPARE(page.StringGrid4->columnCount(), 32);
    QCOMPARE(page.RadioGroup2->buttons().size(), 8);
    QCOMPARE(page.RadioGroup2->checkedButton()->text(), QStringLiteral("1"));
    // Button ids count from 0 and the texts from 1, so id 7 is the button reading "8".
    QCOMPARE(page.RadioGroup2->button(7)->text(), QStringLiteral("8"));
    QCOMPARE(page.Button5->text(), QStringLiteral("Status lekérés"));
    QCOMPARE(page.Button6->toolTip(), QStringLiteral("Papírvágó működtetése"));

    // An untyped position shows an underscore and is not part of the number.
    page.MaskEdit1->setText(QStringLiteral("4"));
    QCOMPARE(page.MaskEdit1->displayText(), QStringLiteral("4__"));
    QCOMPARE(page.MaskEdit1->text(), QStringLiteral("4"));
}

void TestTestPage::typedNumbersAndCellsReachTheDisplayCall() {
    Window w;
    TestPage &page = w.page();
    w.window.TabbedNotebook1->setCurrentIndex(2);
    w.window.show();
    // Qt reports a focus widget for an active window, and type() depends on it, so the window must
    // be shown and active before the first key.
    QVERIFY(QTest::qWaitForWindowActive(&w.window));

    page.MaskEdit1->setFocus();
    // The field already holds "000". With the cursor at the start the digits overwrite it place by
    // place: 0, then 4, then 2, giving "042".
    page.MaskEdit1->setCursorPosition(0);
    type(QStringLiteral("0x42")); // the letter is refused
    QCOMPARE(page.MaskEdit1->text(), QStringLiteral("042"));
    page.MaskEdit2->setFocus();
    page.MaskEdit2->setCursorPosition(0);
    type(QStringLiteral("3"));

    // Typing into the grid edits the current cell; Tab moves on to the next one.
    page.StringGrid4->setFocus();
    page.StringGrid4->setCurrentCell(0, 0);
    for (const QString &cell :
         {QStringLiteral("$1F"), QStringLiteral("31"), QString(), QStringLiteral("abc")}) {
        // An empty cell is left with Tab alone, so its editor is never opened. Four cells mean
        // four Tabs, which take the current column from 0 to 4.
        if (!cell.isEmpty())
            type(cell);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(page.StringGrid4->currentColumn(), 4);
    QCOMPARE(page.StringGrid4->item(0, 0)->text(), QStringLiteral("$1F"));
    QCOMPARE(page.StringGrid4->item(0, 1)->text(), QStringLiteral("31"));

    QTest::mouseClick(page.Button3, Qt::LeftButton);
    // The length byte 0x08 counts "0423" (042 from the first field, 3 from the second) and the
    // bytes FF 1F 1F FF. $1F and 31 are the same number in hex and decimal, so both cells give 1F.
    // The last byte makes the whole frame add up to a multiple of 256: 0x592 + 0x6E = 0x600. The
    // literal is split after \x08 because a hex escape would otherwise swallow the digits that
    // follow.
    QCOMPARE(w.port.written.toHex(' '), QByteArray("!DISPLAYN\x08"
                                                   "0423\xFF\x1F\x1F\xFF\x6E")
                                            .toHex(' '));
    QCOMPARE(w.server.bus.kind(), MessageKind::DisplayCall);
}

void TestTestPage::chosenButtonsTextsGoToTheTicket() {
    Window w;
    TestPage &page = w.page();
    w.server.texts.buttonGrid.setCell(1, 3, "third button");
    // Id 2 is the third button, whose text was stored above with index 3.
    page.RadioGroup2->button(2)->click();
    page.Button4->click();
    // The first 10 bytes are the nine-character command and the length byte; the other offsets
    // count within the ticket's data. The 12 characters of the text stand in a 20-character field
    // with four spaces on each side.
    QCOMPARE(w.port.written.mid(10 + 6 + 60, 20), QByteArray("    third button    "));
    QCOMPARE(w.port.written.mid(10 + 6 + 100, 18), QByteArray("2010-09-20   20:12"));
    QCOMPARE(w.server.bus.kind(), MessageKind::PrinterCommand);
}

void TestTestPage::statusFieldShowsAcknowledgedByte() {
    Window w;
    TestPage &page = w.page();
    page.Button5->click();
    // The byte after "!CENTRAL*" is the printer's status. Once it has arrived the port is closed
    // and the line is free, which lets the second click below start a new request.
    w.port.deliver(QByteArray("!CENTRAL*\x05"));
    QCOMPARE(page.Edit6->text(), QStringLiteral("05"));
    QVERIFY(!w.port.isOpen());
    QVERIFY(w.server.bus.lineFree());

    page.Button5->click();
    // A status with its top bit set must still show as two hex digits; a sign-extended char would
    // give a longer number.
    w.port.deliver(QByteArray("!CENTRAL*\x9A"));
    QCOMPARE(page.Edit6->text(), QStringLiteral("9A"));
}

QTEST_MAIN(TestTestPage)
#include "tst_testpage.moc"
