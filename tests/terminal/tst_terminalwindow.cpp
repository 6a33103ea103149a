// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/scriptedprompts.h"
#include "terminal/terminal.h"
#include "terminal/ui/clickablepanel.h"
#include "terminal/ui/tform1.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Builds a whole terminal and its window over a temporary folder, so that a test can send key and
// mouse events to real widgets and then compare the widgets with the terminal's own state.
// Scripted prompts stand in for message boxes and keep their texts in lists, which is how tests
// count errors. The member order matters: the terminal is built from the folder's path and the
// prompts, the window from the terminal, and destruction runs the other way round.
struct WindowFixture {
    QTemporaryDir dir;
    ScriptedPrompts prompts;
    Terminal terminal{dir.path(), prompts};
    TForm1 window{terminal};

    // Finds a key by its exact label, first match first. The result goes straight into
    // QTest::mouseClick, so a label that no key carries gives it a null widget.
    QPushButton *keypadButton(const QString &text) const {
        for (QPushButton *button : window.keypadButtons) {
            if (button->text() == text)
                return button;
        }
        return nullptr;
    }
};
} // namespace

// Qt Test runs each slot as a separate test, except that the one ending in _data supplies the rows
// for its namesake. Every test creates its own objects on the stack, so nothing carries over
// between them.
class TestTerminalWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void showsMenuAndFixedNormalView();
    void keypadClicksReachNumberField();
    void typedNumberIsTakenAtTheNextKey();
    void onlyTypingKeysCheckTheNumber_data();
    void onlyTypingKeysCheckTheNumber();
    void setupFlowResizesWindow();
    void passwordPromptHidesOnlyOnClickInTheWindow();
    void passwordFieldHasItsLabel();
    void noticeStaysWhileTheLogMoves();
    void errorPanelShowsStateAndHidesOnClick();
    void showsLogCountersAndCaption();
    void versionEntryShowsTheVersionLine();
};

void TestTerminalWindow::showsMenuAndFixedNormalView() {
    WindowFixture f;
    QStringList menu;
    for (QAction *action : f.window.menuBar()->actions())
        menu.append(action->text());
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments. Comparing whole lists fixes the order and the number of entries too.
    QCOMPARE(menu, (QStringList{QStringLiteral("Setup"), QStringLiteral("Csatalkozás"),
                                QStringLiteral("Szétkapcsolás"), QStringLiteral("Verzió")}));
    QCOMPARE(f.window.height(), 400);
    // Equal minimum and maximum sizes mean the user cannot resize the window.
    QCOMPARE(f.window.minimumSize(), f.window.maximumSize());
    QCOMPARE(f.window.windowTitle(), QStringLiteral("Kalvoró Terminál - KORVANTEX Bt. 2010"));
    QCOMPARE(f.window.Label3->text(), QStringLiteral("999 "));
    QCOMPARE(f.window.Edit1->text(), QStringLiteral("0"));
    QVERIFY(!(f.window.windowFlags() & Qt::WindowMaximizeButtonHint));
}

void TestTerminalWindow::keypadClicksReachNumberField() {
    WindowFixture f;
    QTest::mouseClick(f.keypadButton(QStringLiteral("5")), Qt::LeftButton);
    QTest::mouseClick(f.keypadButton(QStringLiteral("7")), Qt::LeftButton);
    // The first digit replaces the starting 0 instead of following it: 0, then 5, then 57.
    QCOMPARE(f.window.Edit1->text(), QStringLiteral("57"));
    QTest::mouseClick(f.keypadButton(QStringLiteral("Jav.")), Qt::LeftButton);
    QCOMPARE(f.window.Edit1->text(), QStringLiteral("5"));
    // The correction key updates the stored number along with the text, with no further key
    // needed.
    QCOMPARE(f.terminal.callPanel.givennumber, 5);
    QTest::mouseClick(f.keypadButton(QStringLiteral("CE")), Qt::LeftButton);
    QCOMPARE(f.window.Edit1->text(), QStringLiteral("0"));
}

// A key checks the text that stood in the field before it, so the stored number trails the text by
// one key. The empty field gives an error at 1, the text 1 is taken at 2, and 12 is taken at
// Return.
void TestTerminalWindow::typedNumberIsTakenAtTheNextKey() {
    WindowFixture f;
    f.window.Edit1->clear();
    f.terminal.callPanel.setNumberText({});
    // A starting value unlike the 1 and 12 expected below, so that either can only come from a
    // check.
    f.terminal.callPanel.givennumber = 42;
    QTest::keyClicks(f.window.Edit1, QStringLiteral("1"));
    QCOMPARE(f.prompts.errors.size(), 1); // the empty field was checked before the 1
    QTest::keyClicks(f.window.Edit1, QStringLiteral("2"));
    QCOMPARE(f.terminal.callPanel.numberText(), QByteArray("12"));
    QCOMPARE(f.terminal.callPanel.givennumber, 1);
    QTest::keyClick(f.window.Edit1, Qt::Key_Return);
    QCOMPARE(f.terminal.callPanel.givennumber, 12);
    QCOMPARE(f.prompts.errors.size(), 1);
}

void TestTerminalWindow::onlyTypingKeysCheckTheNumber_data() {
    QTest::addColumn<QTestEventList>("keys");
    QTest::addColumn<int>("checks");
    // Records the keys as an event list that is replayed later, on the fresh window each row gets.
    // The second column is the number of error boxes expected.
    const auto row = [](const char *name, std::initializer_list<Qt::Key> keys, int checks) {
        QTestEventList events;
        for (Qt::Key key : keys)
            events.addKeyClick(key);
        QTest::newRow(name) << events << checks;
    };
    row("Shift", {Qt::Key_Shift}, 0);
    row("arrows", {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down}, 0);
    row("Tab", {Qt::Key_Tab}, 0);
    row("Home and End", {Qt::Key_Home, Qt::Key_End}, 0);
    row("Delete", {Qt::Key_Delete}, 0);
    // Backspace counts as a typing key while Delete, one row up, does not.
    row("Backspace", {Qt::Key_Backspace}, 1);
    row("Enter", {Qt::Key_Return}, 1);
    row("keypad Enter", {Qt::Key_Enter}, 1);
    row("a digit", {Qt::Key_5}, 1);
    row("a letter", {Qt::Key_A}, 1);
    // Built by hand because the helper adds keys without modifiers. Shift alone adds no check, so
    // the pair still gives 1.
    QTestEventList shiftedLetter;
    shiftedLetter.addKeyClick(Qt::Key_Shift);
    shiftedLetter.addKeyClick(Qt::Key_A, Qt::ShiftModifier);
    QTest::newRow("Shift, then a capital letter") << shiftedLetter << 1;
}

void TestTerminalWindow::onlyTypingKeysCheckTheNumber() {
    QFETCH(QTestEventList, keys);
    QFETCH(int, checks);
    WindowFixture f;
    // "---" as "Következő ügyfél" on an empty queue leaves it: every check brings the box.
    f.terminal.callPanel.setNumberText("---");
    // The refused text must leave this number alone, which the last comparison confirms.
    f.terminal.callPanel.givennumber = 42;
    QCOMPARE(f.window.Edit1->text(), QStringLiteral("---"));
    keys.simulate(f.window.Edit1);
    QCOMPARE(f.prompts.errors.size(), checks);
    for (const QString &text : f.prompts.errors)
        QCOMPARE(text, QStringLiteral("Ügyfélszám csak egy 0-999 közötti szám lehet"));
    QCOMPARE(f.terminal.callPanel.givennumber, 42);
}

void TestTerminalWindow::setupFlowResizesWindow() {
    WindowFixture f;
    // isVisible() is true only when the parents are shown too, so the window has to be up before
    // the prompt is tested.
    f.window.show();
    f.window.Setup1->trigger();
    QVERIFY(f.window.Edit4->isVisible());
    QVERIFY(!f.terminal.Timer1.isActive());
    QTest::keyClicks(f.window.Edit4, QStringLiteral("Ravos907"));
    QTest::keyClick(f.window.Edit4, Qt::Key_Return);
    QVERIFY(!f.window.Edit4->isVisible());
    QCOMPARE(f.window.height(), 500);
    QVERIFY(!f.window.Setup1->isEnabled());
    // Cancelling undoes the whole flow: height from 500 back to 400, the menu entry enabled, the
    // password field emptied and the status timer running.
    QTest::mouseClick(f.window.cancelButton, Qt::LeftButton);
    QCOMPARE(f.window.height(), 400);
    QVERIFY(f.window.Setup1->isEnabled());
    QCOMPARE(f.window.Edit4->text(), QString());
    QVERIFY(f.terminal.Timer1.isActive());
    QVERIFY(f.prompts.errors.isEmpty());
}

void TestTerminalWindow::passwordPromptHidesOnlyOnClickInTheWindow() {
    WindowFixture f;
    f.window.show();
    QApplication::setActiveWindow(&f.window);
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    f.window.Setup1->trigger();
    // Focus changes arrive through the event loop, so this is retried instead of checked once.
    QTRY_VERIFY(f.window.Edit4->hasFocus());

    // Another window takes the focus: the prompt stays, the status timer stays off.
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    QTRY_VERIFY(!f.window.Edit4->hasFocus());
    QVERIFY(f.window.Edit4->isVisible());
    QVERIFY(!f.terminal.Timer1.isActive());

    // Back in the terminal, a click on the number field ends the prompt.
    QApplication::setActiveWindow(&f.window);
    QTRY_VERIFY(f.window.Edit4->hasFocus());
    QTest::mouseClick(f.window.Edit1, Qt::LeftButton);
    QVERIFY(!f.window.Edit4->isVisible());
    QVERIFY(f.terminal.Timer1.isActive());
}

// The password field says what it wants, and goes with its label.
void TestTerminalWindow::passwordFieldHasItsLabel() {
    WindowFixture f;
    f.window.show();
    QVERIFY(!f.window.passwordLabel->isVisible());
    f.window.Setup1->trigger();
    QVERIFY(f.window.passwordLabel->isVisible());
    QCOMPARE(f.window.passwordLabel->text(), QStringLiteral("Setup jelszó:"));
    // The buddy link ties the label to the field itself, not just to a place beside it.
    QCOMPARE(f.window.passwordLabel->buddy(), f.window.Edit4);
    QTest::keyClicks(f.window.Edit4, QStringLiteral("Ravos907"));
    QTest::keyClick(f.window.Edit4, Qt::Key_Return);
    QVERIFY(!f.window.passwordLabel->isVisible());
}

// The first start's line stays under the window while the status replies push the log's
// lines out, and the call panel keeps its designed height above it.
void TestTerminalWindow::noticeStaysWhileTheLogMoves() {
    WindowFixture f;
    f.window.show();
    const QString notice = QStringLiteral("Első indítás: a mintafájlok átmásolva innen: "
                                          "/usr/share/tellamo/examples: ipconfig.dat.");
    // The same line goes to both the log and the notice area, so its loss from one can be told
    // from its survival in the other.
    f.terminal.log.add(notice);
    f.window.showNotice(notice);
    // The log view keeps a limited number of lines, and 150 replies are enough to push the notice
    // out.
    for (int reply = 1; reply <= 150; ++reply)
        f.terminal.log.add(QStringLiteral("RECEIED 9 BYTES IN THE %1. MSG").arg(reply));
    QVERIFY(!f.window.memo1->toPlainText().contains(notice));
    QCOMPARE(f.window.notice(), notice);
    QVERIFY(f.window.height() > 400);
    // The window's extra height must go to the status bar: the central area stays at 400 less the
    // menu bar. The layout settles in the event loop, hence the retry.
    QTRY_COMPARE(f.window.centralWidget()->height(), 400 - f.window.menuBar()->height());
    // Every wrapped line of it fits.
    const QLabel *line = f.window.statusBar()->findChild<QLabel *>();
    // heightForWidth() gives the height the wrapped text needs at the label's present width.
    QVERIFY(line->height() >= line->heightForWidth(line->width()));
}

void TestTerminalWindow::errorPanelShowsStateAndHidesOnClick() {
    WindowFixture f;
    f.window.show();
    // Stopped first, so that the timer found running at the end must have been started again.
    f.terminal.Timer1.stop();
    f.terminal.errorPanel.showPrinterFault(9);
    QVERIFY(f.window.Panel1->isVisible());
    QCOMPARE(f.window.panelCaption->text(), QStringLiteral("NYOMTATÓ HIBA!"));
    QCOMPARE(f.window.Label5->text(), QStringLiteral("   PE CU    "));
    QVERIFY(f.window.Panel1->toolTip().startsWith(QStringLiteral("PE:kifogyott a papír")));
    // The click lands on the label inside the panel, which must close the panel just as well.
    QTest::mouseClick(f.window.Label5, Qt::LeftButton);
    QVERIFY(!f.window.Panel1->isVisible());
    QVERIFY(f.terminal.Timer1.isActive());
}

void TestTerminalWindow::showsLogCountersAndCaption() {
    WindowFixture f;
    f.terminal.log.add(QStringLiteral("CONNECTING..."));
    QCOMPARE(f.window.memo1->toPlainText(), QStringLiteral("CONNECTING..."));
    f.terminal.counters.append(QStringLiteral("1. Anna"));
    f.terminal.counters.append(QStringLiteral("2. Péter"));
    // Positions count from 0, so 1 picks the second entry.
    f.terminal.counters.select(1);
    QCOMPARE(f.window.ComboBox1->count(), 2);
    QCOMPARE(f.window.ComboBox1->currentText(), QStringLiteral("2. Péter"));
    // Emits the signal of a user's choice by hand. This does not move the box's own index; only
    // the terminal's selection is expected to change, from 1 to 0.
    f.window.ComboBox1->activated(0);
    QCOMPARE(f.terminal.counters.selected(), 0);
}

// Puts the objects together itself because the fixture's window is given no version. The version
// is passed by address, so it is declared before the window and outlives it.
void TestTerminalWindow::versionEntryShowsTheVersionLine() {
    QTemporaryDir dir;
    ScriptedPrompts prompts;
    Terminal terminal(dir.path(), prompts);
    const VersionResource version{"040E04E2", {{"FileVersion", "1.1.0.0"}}};
    TForm1 window(terminal, &version);
    window.Verzi1->trigger();
    QCOMPARE(prompts.informations.size(), 1);
    // Only the start is compared: the box's title, a line break and the opening of the text.
    QVERIFY(prompts.informations.first().startsWith(QStringLiteral("Information\n''   ")));
}

// Creates the QApplication that widgets need, then runs the slots.
QTEST_MAIN(TestTerminalWindow)
#include "tst_terminalwindow.moc"
