// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/ui/tform1.h"

#include "common/codepage.h"
#include "common/ui/exactwindowtitle.h"
#include "terminal/numberfieldkeys.h"
#include "terminal/terminal.h"
#include "terminal/ui/clickablepanel.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>

namespace {
// Builds the terminal's window at fixed positions and keeps it in step with the Terminal object,
// which holds the state. Clicks, typing and the filtered key and focus events go to the call
// panel, the setup mode, the counter list or the Terminal itself; their change signals call the
// show methods, which copy the state back into the widgets. The constructor builds the widgets
// before it connects them, then calls the show methods once for the state that is already there.
// The setup fields are never hidden: the window just grows far enough to show them.
QFont boldFont(int pixelSize, const QString &family = {}) {
    QFont font;
    if (!family.isEmpty())
        font.setFamily(family);
    font.setPixelSize(pixelSize);
    font.setBold(true);
    return font;
}

// Returns the widget under its own type, so creating and placing it fit in one expression. The
// parent given to the widget owns it.
template <typename Widget> Widget *placed(Widget *widget, int x, int y, int width, int height) {
    widget->setGeometry(x, y, width, height);
    return widget;
}

QLabel *displayLabel(QWidget *parent, int x) {
    auto *label = placed(new QLabel(parent), x, 40, 50, 29);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(boldFont(23));
    label->setAutoFillBackground(true);
    label->setStyleSheet(QStringLiteral("color: aqua; background-color: navy;"));
    return label;
}

// QLineEdit::setText puts the cursor at the end even when the text is the same. With 4 typed in
// front of "12", the field already holds "412" when the change comes back, and the cursor stays
// behind the 4.
void setTextKeepingCursor(QLineEdit *edit, const QString &text) {
    if (edit->text() != text)
        edit->setText(text);
}

// Qt reports the main Return key and the keypad's Enter as different keys; both count.
bool isEnterRelease(QEvent *event) {
    if (event->type() != QEvent::KeyRelease)
        return false;
    const int key = static_cast<QKeyEvent *>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}
} // namespace

TForm1::TForm1(Terminal &terminal, const VersionResource *version, QWidget *parent)
    : QMainWindow(parent), terminal(terminal), version(version) {
    Setup1 = menuBar()->addAction(QStringLiteral("Setup"));
    Csatalkozs1 = menuBar()->addAction(QStringLiteral("Csatalkozás"));
    Szetkapcsols1 = menuBar()->addAction(QStringLiteral("Szétkapcsolás"));
    Verzi1 = menuBar()->addAction(QStringLiteral("Verzió"));
    // The constructor's parameter hides the member of the same name, hence this->version: the
    // lambda runs long after the parameter is gone.
    connect(Verzi1, &QAction::triggered, this,
            [this]() { showVersionBox(versionInfo, this->version, this->terminal.prompts); });

    auto *client = new QWidget;
    setCentralWidget(client);
    buildCallPanel(client);
    memo1 = placed(new QPlainTextEdit(client), 8, 304, 337, 72);
    memo1->setReadOnly(true);
    memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    buildSetupArea(client);
    buildErrorPanel(client);
    Edit4 = placed(new QLineEdit(client), 96, 64, 153, 28);
    Edit4->setEchoMode(QLineEdit::Password);
    Edit4->setFont(boldFont(16));
    Edit4->hide();
    passwordLabel = placed(new QLabel(QStringLiteral("Setup jelszó:"), client), 96, 40, 153, 24);
    // The prompt lies over the number field and the displays, so its label needs a filled
    // background to keep them from showing through.
    passwordLabel->setAutoFillBackground(true);
    passwordLabel->setFont(boldFont(14));
    passwordLabel->setBuddy(Edit4);
    passwordLabel->hide();
    // Possible only now that buildCallPanel and buildSetupArea have created the fields.
    Edit1->installEventFilter(this);
    Edit2->installEventFilter(this);
    Edit3->installEventFilter(this);
    Edit4->installEventFilter(this);

    connectTerminal();
    showNumber();
    showDisplays();
    showErrorPanel();
    showLog();
    showCounters();
    showSetupFields();
    showSetup();
    setWindowTitle(terminal.caption());
    keepWindowTitleExact(this);
    // The size is fixed, so there is no maximize button. Changing the flags hides a visible
    // window, so this belongs before the first show.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // Needs the size that showSetup has set. In an available area 1040 high that begins at 0, a
    // window 400 high gets its top at 519 - 199 = 320.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TForm1::buildCallPanel(QWidget *client) {
    auto *headings =
        new QLabel(QStringLiteral("HÍVANDÓ              KÖVETKEZŐ     VÁRNAK"), client);
    // One label carries all three headings, and the spaces in its text put them over their fields.
    // Its size depends on the font, so adjustSize comes after setFont.
    headings->move(32, 16);
    headings->setFont(boldFont(13));
    headings->adjustSize();
    Edit1 = placed(new QLineEdit(client), 16, 40, 105, 32);
    Edit1->setFont(boldFont(19));
    // Also cuts text that showNumber sets, not just what is typed.
    Edit1->setMaxLength(3);
    Label3 = displayLabel(client, 176);
    Label4 = displayLabel(client, 272);

    // The order must match keyCodes in connectTerminal, which pairs each button with its code by
    // index.
    static constexpr const char *keys[] = {"7", "8", "9", "4",    "5", "6",
                                           "1", "2", "3", "Jav.", "0", "CE"};
    for (int i = 0; i < 12; ++i) {
        // Three keys to a row, 56 pixels apart: "0" has index 10, so column 1 and row 3, which
        // puts it at x 72, y 248.
        auto *button = placed(new QPushButton(QString::fromUtf8(keys[i]), client),
                              16 + 56 * (i % 3), 80 + 56 * (i / 3), 50, 50);
        button->setFont(boldFont(16));
        // A click can focus the key, but Tab passes over the keypad.
        button->setFocusPolicy(Qt::ClickFocus);
        keypadButtons.append(button);
    }
    // Five command buttons beside the keypad's four rows, from its top to its bottom.
    const auto commandButton = [client](const QString &text, int row) {
        constexpr int height = 40;
        constexpr int keypadHeight = 56 * 3 + 50;
        // The keypad is 218 high, which leaves 178 to spread: the tops are 80, 124, 169, 213 and
        // 258, and the last button ends at 298 like the keypad. Multiplying before dividing
        // matters, as 178 / 4 rounded down first would end it 2 pixels too high.
        auto *button = placed(new QPushButton(text, client), 184,
                              80 + (keypadHeight - height) * row / 4, 153, height);
        button->setFont(boldFont(16));
        return button;
    };
    nextCustomerButton = commandButton(QStringLiteral("Következő ügyfél"), 0);
    callNumberButton = commandButton(QStringLiteral("Adott sorszám"), 1);
    repeatCallButton = commandButton(QStringLiteral("Utolsó ismétlése"), 2);
    deleteCallButton = commandButton(QStringLiteral("Törlés a sorból"), 3);
    transferButton = commandButton(QStringLiteral("Átirányítás"), 4);
    transferButton->setToolTip(QStringLiteral(
        "Az utoljára hívott ügyfél átküldése a beírt számú ügyhöz (1-8), a sor elejére"));
}

void TForm1::buildErrorPanel(QWidget *client) {
    Panel1 = new ClickablePanel(client);
    Panel1->resize(337, 195);
    Panel1->setAutoFillBackground(true);
    Panel1->setStyleSheet(QStringLiteral("background-color: red;"));
    Panel1->setToolTip(ErrorPanel::hint);
    panelCaption = placed(new QLabel(Panel1), 0, 40, 337, 60);
    panelCaption->setAlignment(Qt::AlignCenter);
    panelCaption->setFont(boldFont(23));
    QFont flagsFont = boldFont(27, QStringLiteral("Courier New"));
    // Where Courier New is not installed, the hint asks for another fixed-width font.
    flagsFont.setStyleHint(QFont::Monospace);
    Label5 = placed(new QLabel(Panel1), 72, 128, 192, 31);
    Label5->setFont(flagsFont);
    // The labels let the mouse through, so a click on the text reaches the panel and hides it like
    // a click beside it.
    for (QLabel *label : {panelCaption, Label5})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// These rows begin at y 388 of the client area, below the menu bar, and end at 472. The normal
// window height of 400 cuts them off, and the setup height of 500 leaves 28 for the menu bar. A
// change to these positions has to fit both heights.
void TForm1::buildSetupArea(QWidget *client) {
    placed(new QLabel(QStringLiteral("Host:"), client), 8, 388, 40, 22);
    Edit2 = placed(new QLineEdit(client), 48, 388, 121, 22);
    placed(new QLabel(QStringLiteral("Port:"), client), 184, 388, 40, 22);
    Edit3 = placed(new QLineEdit(client), 224, 388, 121, 22);
    ComboBox1 = placed(new QComboBox(client), 8, 416, 161, 24);
    ComboBox1->setEditable(true);
    // Typed text never becomes an entry, so the list holds just what showCounters puts there.
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setMaxVisibleItems(10);
    ComboBox1->setPlaceholderText(QStringLiteral("Ügyintéző"));
    placed(new QLabel(QStringLiteral("Új jelszó:"), client), 184, 416, 64, 24);
    newPasswordEdit = placed(new QLineEdit(client), 248, 416, 97, 24);
    newPasswordEdit->setEchoMode(QLineEdit::Password);
    saveButton =
        placed(new QPushButton(QStringLiteral("Beállítás mentése"), client), 8, 446, 161, 26);
    cancelButton = placed(new QPushButton(QStringLiteral("Mégsem"), client), 184, 446, 161, 26);
}

void TForm1::connectTerminal() {
    SetupMode &setup = terminal.setup;
    CallPanel &panel = terminal.callPanel;
    connect(Setup1, &QAction::triggered, &setup, &SetupMode::Setup1Click);
    connect(Csatalkozs1, &QAction::triggered, &terminal, &Terminal::Csatalkozs1Click);
    connect(Szetkapcsols1, &QAction::triggered, &terminal, &Terminal::Szetkapcsols1Click);

    // Same order as the labels in buildCallPanel: index 9, "Jav.", sends J, and index 11, "CE",
    // sends C.
    static constexpr char keyCodes[] = {'7', '8', '9', '4', '5', '6', '1', '2', '3', 'J', '0', 'C'};
    for (int i = 0; i < keypadButtons.size(); ++i) {
        const char key = keyCodes[i];
        // The panel is captured through a reference to the Terminal's member, so it stays valid
        // after this method returns; the key is copied because it changes with each round.
        connect(keypadButtons[i], &QPushButton::clicked, &panel,
                [&panel, key] { panel.keycontrol(key); });
    }
    connect(nextCustomerButton, &QPushButton::clicked, &panel, &CallPanel::nextCustomer);
    connect(callNumberButton, &QPushButton::clicked, &panel, &CallPanel::callGivenNumber);
    connect(repeatCallButton, &QPushButton::clicked, &panel, &CallPanel::repeatLastCall);
    connect(deleteCallButton, &QPushButton::clicked, &panel, &CallPanel::deleteNumber);
    connect(transferButton, &QPushButton::clicked, &panel, &CallPanel::transferLastCalled);
    // The fields use textEdited, which comes from the user's typing and not from setText, so the
    // show methods do not feed their own text back.
    connect(Edit1, &QLineEdit::textEdited, &panel,
            [&panel](const QString &text) { panel.setNumberText(toCodepage(text)); });
    connect(&panel, &CallPanel::numberTextChanged, this, &TForm1::showNumber);
    connect(&panel, &CallPanel::displaysChanged, this, &TForm1::showDisplays);
    connect(Panel1, &ClickablePanel::clicked, &terminal, &Terminal::Panel1Click);
    connect(&terminal.errorPanel, &ErrorPanel::changed, this, &TForm1::showErrorPanel);
    connect(&terminal.log, &TerminalLog::changed, this, &TForm1::showLog);
    connect(&terminal.counters, &CounterList::entriesChanged, this, &TForm1::showCounters);
    connect(&terminal.counters, &CounterList::selectionChanged, this, &TForm1::showCounters);
    // Like textEdited, activated reports just the user's choice, so setCurrentIndex in
    // showCounters does not select again.
    connect(ComboBox1, &QComboBox::activated, &terminal.counters, &CounterList::select);
    connect(&terminal, &Terminal::captionChanged, this,
            [this] { setWindowTitle(terminal.caption()); });

    connect(Edit4, &QLineEdit::textEdited, &setup,
            [&setup](const QString &text) { setup.passwordText = text; });
    connect(Edit2, &QLineEdit::textEdited, &setup,
            [&setup](const QString &text) { setup.hostText = text; });
    connect(Edit3, &QLineEdit::textEdited, &setup,
            [&setup](const QString &text) { setup.portText = text; });
    connect(newPasswordEdit, &QLineEdit::textEdited, &setup,
            [&setup](const QString &text) { setup.newPasswordText = text; });
    connect(saveButton, &QPushButton::clicked, &setup, &SetupMode::save);
    connect(cancelButton, &QPushButton::clicked, &setup, &SetupMode::cancel);
    connect(&setup, &SetupMode::changed, this, &TForm1::showSetup);
    connect(&setup, &SetupMode::fieldsChanged, this, &TForm1::showSetupFields);
}

// Watches the keys and the focus without consuming them: the base class's answer lets the event go
// on to the field. For the number field it acts on the press, when the text is still the old one;
// for the password, host and port it acts on the release of Enter. The new-password field is not
// filtered, so its text is used just by a save.
bool TForm1::eventFilter(QObject *watched, QEvent *event) {
    if (watched == Edit1 && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (keyChecksNumberField(key->key(), key->text()))
            terminal.callPanel.checkNumber(); // the text from before this key
    } else if (watched == Edit4 && event->type() == QEvent::FocusOut)
        terminal.setup.onPasswordFocusLost(static_cast<QFocusEvent *>(event)->reason());
    else if (watched == Edit4 && isEnterRelease(event))
        terminal.setup.onPasswordEntered();
    else if (watched == Edit2 && isEnterRelease(event))
        terminal.setup.onHostEntered();
    else if (watched == Edit3 && isEnterRelease(event))
        terminal.setup.onPortEntered();
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::closeEvent(QCloseEvent *event) {
    // Goes through the clerk's disconnecting, so the end of the connection schedules no new
    // attempt while the window closes.
    terminal.shutdown();
    event->accept();
}

void TForm1::showNumber() {
    setTextKeepingCursor(Edit1, fromCodepage(terminal.callPanel.numberText()));
}

void TForm1::showDisplays() {
    // The call panel keeps its texts as codepage bytes; they are converted here for showing, and
    // typed numbers are converted the other way in connectTerminal.
    Label3->setText(fromCodepage(terminal.callPanel.nextTicketText()));
    Label4->setText(fromCodepage(terminal.callPanel.waitingText()));
}

void TForm1::showErrorPanel() {
    const ErrorPanel &state = terminal.errorPanel;
    Panel1->move(state.position());
    panelCaption->setText(state.caption());
    Label5->setText(fromCodepage(state.flags()));
    Panel1->setVisible(state.isVisible());
    // The password field and its label were created after the panel and would otherwise lie over
    // it.
    Panel1->raise();
}

void TForm1::showLog() {
    memo1->setPlainText(terminal.log.lines().join(QLatin1Char('\n')));
    // Setting the text scrolls back to the top, so the newest line has to be brought into view
    // again.
    memo1->verticalScrollBar()->setValue(memo1->verticalScrollBar()->maximum());
}

void TForm1::showCounters() {
    const QStringList &entries = terminal.counters.entries();
    QStringList shown;
    for (int i = 0; i < ComboBox1->count(); ++i)
        shown.append(ComboBox1->itemText(i));
    // A mere change of selection comes here too; refilling just on a difference avoids emptying
    // the list each time.
    if (shown != entries) {
        ComboBox1->clear();
        ComboBox1->addItems(entries);
    }
    // Comes after the filling, because clear and addItems change the current index themselves.
    ComboBox1->setCurrentIndex(terminal.counters.selected());
}

void TForm1::showNotice(const QString &text) {
    // Created with the first notice; later calls replace the text and measure the height again.
    // The status bar takes ownership of the label.
    if (!noticeLabel) {
        noticeLabel = new QLabel;
        noticeLabel->setWordWrap(true);
        noticeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
        statusBar()->setSizeGripEnabled(false);
        statusBar()->addWidget(noticeLabel, 1);
    }
    noticeLabel->setText(text);
    // As high as the wrapped text needs in the window's fixed width, with a little room
    // for the bar's own margins.
    statusBar()->setFixedHeight(noticeLabel->heightForWidth(clientWidth - 16) + 8);
    // The bar's height has changed, and the window's fixed size must follow it.
    showSetup();
}

QString TForm1::notice() const {
    return noticeLabel ? noticeLabel->text() : QString();
}

void TForm1::showSetup() {
    const SetupMode &setup = terminal.setup;
    // The notice's lines come below the client area, which keeps its designed height.
    const int noticeHeight = noticeLabel ? statusBar()->height() : 0;
    // Without a notice the bar is not asked for its height, as statusBar() would create one. With
    // a bar 40 high, the window grows from 400 to 440 in normal use and from 500 to 540 in setup.
    setFixedSize(clientWidth, setup.windowHeight() + noticeHeight);
    Setup1->setEnabled(setup.isSetupMenuEnabled());
    // Acts just when the prompt appears, so further change signals do not take the focus again.
    // The field is shown before it gets the focus, since a hidden widget can't hold it.
    if (setup.isPromptVisible() && !Edit4->isVisible()) {
        passwordLabel->show();
        passwordLabel->raise();
        Edit4->show();
        Edit4->raise();
        Edit4->setFocus();
    } else if (!setup.isPromptVisible()) {
        passwordLabel->hide();
        // Hiding the focused field sends a focus-out through eventFilter; the setup mode has
        // cleared its prompt flag by then and ignores it.
        Edit4->hide();
    }
}

void TForm1::showSetupFields() {
    const SetupMode &setup = terminal.setup;
    // Once the setup mode has emptied the password texts, this empties the fields too, so a typed
    // password does not remain in the window.
    setTextKeepingCursor(Edit4, setup.passwordText);
    setTextKeepingCursor(Edit2, setup.hostText);
    setTextKeepingCursor(Edit3, setup.portText);
    setTextKeepingCursor(newPasswordEdit, setup.newPasswordText);
}
