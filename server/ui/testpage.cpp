// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/ui/testpage.h"

#include "server/server.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// Lets the operator drive the display and the printer by hand. Each button's click goes to panel,
// for three of the four together with a fresh copy of the fields made by entries; the page passes
// the texts on as typed and does not interpret them. The printer's answer takes a separate path:
// the bus emits printerStatusAcknowledged, and showStatus writes the byte into the read-only
// field.
constexpr int radioButtonCount = 8;

// Digits only, each position required; an untyped position shows an underscore.
QLineEdit *makeMaskedEdit(int digits, const QString &hint) {
    auto *edit = new QLineEdit;
    // For three digits the mask is "999;_" and the starting text "000". The part after the
    // semicolon is the character shown for an empty position.
    edit->setInputMask(QString(digits, QLatin1Char('9')) + QStringLiteral(";_"));
    edit->setText(QString(digits, QLatin1Char('0')));
    edit->setToolTip(hint);
    edit->setMaximumWidth(60);
    return edit;
}

QPushButton *makeButton(const QString &text, const QString &hint) {
    auto *button = new QPushButton(text);
    button->setToolTip(hint);
    return button;
}
} // namespace

TestPage::TestPage(Server &server, QWidget *parent)
    : QWidget(parent), panel(server.bus, server.settings, server.texts, server.prompts) {
    MaskEdit1 = makeMaskedEdit(TestPanelEntries::clientDigits,
                               QStringLiteral("Ügyfél száma, mely megjelenik a nyomtatott "
                                              "cédulán illetva a kijelzőn"));
    MaskEdit2 = makeMaskedEdit(TestPanelEntries::clerkDigits,
                               QStringLiteral("Ügyintéző száma, mely megjelenik a nyomtatott "
                                              "cédulán illetva a kijelzőn"));
    MaskEdit3 = makeMaskedEdit(TestPanelEntries::waitingDigits,
                               QStringLiteral("A nyomtatón kiírandó várakozók száma"));

    // Stands in the two-digit form of showStatus until the first status arrives.
    Edit6 = new QLineEdit(QStringLiteral("00"));
    Edit6->setReadOnly(true);
    Edit6->setToolTip(QStringLiteral("Beérkező nyomtatóállapot"));
    Edit6->setMaximumWidth(60);
    // Connected to the bus and not to the query button, so an acknowledged status shows up here
    // whatever caused the query.
    connect(&server.bus, &BusTransactions::printerStatusAcknowledged, this, &TestPage::showStatus);

    StringGrid4 = new QTableWidget(1, TestPanelEntries::voiceCellCount);
    StringGrid4->horizontalHeader()->hide();
    StringGrid4->verticalHeader()->hide();
    StringGrid4->horizontalHeader()->setDefaultSectionSize(36);
    StringGrid4->verticalHeader()->setDefaultSectionSize(22);
    StringGrid4->setTabKeyNavigation(true);
    StringGrid4->setEditTriggers(
        QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
        QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    StringGrid4->setSelectionMode(QAbstractItemView::SingleSelection);
    // Room for the single row, the horizontal scroll bar and 4 pixels more, so that the scroll bar
    // does not cover the row. With a scroll bar 15 pixels high that is 22 + 15 + 4 = 41. The
    // section size has to be set before this line.
    StringGrid4->setFixedHeight(StringGrid4->verticalHeader()->defaultSectionSize() +
                                StringGrid4->horizontalScrollBar()->sizeHint().height() + 4);
    StringGrid4->setToolTip(QStringLiteral("Az egymás után következő hangkódok "
                                           "szerkesztőmezője. Adatokat hexa formában ($xx) vagy "
                                           "decimálisan kell bevinni"));

    auto *radioBox = new QGroupBox(QStringLiteral("Nyomógomb"));
    radioBox->setToolTip(QStringLiteral("Szimulált nyomógomb száma"));
    auto *radioLayout = new QGridLayout(radioBox);
    RadioGroup2 = new QButtonGroup(radioBox);
    for (int index = 0; index < radioButtonCount; ++index) {
        auto *radio = new QRadioButton(QString::number(index + 1));
        // The id counts from 0 while the caption counts from 1: the button labelled 6 has id 5
        // and, with four to a column, stands in row 1 of column 1.
        RadioGroup2->addButton(radio, index);
        radioLayout->addWidget(radio, index % 4, index / 4);
    }
    // With one button checked from the start, checkedId in entries has a button to report; with
    // none checked it would return -1.
    RadioGroup2->button(0)->setChecked(true);

    Button3 = makeButton(QStringLiteral("Küldés DPY"),
                         QStringLiteral("Ügyfélszám és ügyintéző számának kijelzése a kijelzőn"));
    Button4 = makeButton(QStringLiteral("Küldés PRN"), QStringLiteral("Adatok küldése nyomtatóra"));
    Button5 = makeButton(QStringLiteral("Status lekérés"),
                         QStringLiteral("Nyomtató állapotának lekérése"));
    Button6 = makeButton(QStringLiteral("Vágás"), QStringLiteral("Papírvágó működtetése"));
    // entries is called inside the handler, so the panel gets the fields as they are at the click.
    connect(Button3, &QPushButton::clicked, this, [this]() { panel.Button3Click(entries()); });
    connect(Button4, &QPushButton::clicked, this, [this]() { panel.Button4Click(entries()); });
    connect(Button5, &QPushButton::clicked, this, [this]() { panel.Button5Click(); });
    connect(Button6, &QPushButton::clicked, this, [this]() { panel.Button6Click(entries()); });

    auto *fields = new QGridLayout;
    const QList<QPair<QString, QLineEdit *>> rows = {
        {QStringLiteral("Klienszám:"), MaskEdit1},
        {QStringLiteral("Ügyintéző:"), MaskEdit2},
        {QStringLiteral("Várakozók száma:"), MaskEdit3},
        {QStringLiteral("Bejövő státusz:"), Edit6},
    };
    for (int row = 0; row < rows.size(); ++row) {
        fields->addWidget(new QLabel(rows[row].first), row, 0);
        fields->addWidget(rows[row].second, row, 1);
    }

    auto *buttons = new QVBoxLayout;
    for (QPushButton *button : {Button3, Button4, Button5, Button6})
        buttons->addWidget(button);
    buttons->addStretch();

    auto *upper = new QHBoxLayout;
    upper->addLayout(fields);
    upper->addWidget(radioBox);
    upper->addLayout(buttons);
    upper->addStretch();

    // Created on the page itself, this layout makes the page the parent of the widgets built
    // above.
    auto *page = new QVBoxLayout(this);
    page->addLayout(upper);
    page->addWidget(new QLabel(QStringLiteral("Hangadat:")));
    page->addWidget(StringGrid4);
    page->addStretch();
}

TestPanelEntries TestPage::entries() const {
    TestPanelEntries typed;
    // With an input mask, text() leaves out the empty positions, so a field with a gap yields
    // fewer digits than its mask has.
    typed.client = MaskEdit1->text();
    typed.clerk = MaskEdit2->text();
    typed.waiting = MaskEdit3->text();
    for (int column = 0; column < StringGrid4->columnCount(); ++column) {
        const QTableWidgetItem *cell = StringGrid4->item(0, column);
        // A cell nobody has filled has no item. It goes in as an empty string, so the list keeps
        // one entry per column and later cells keep their positions.
        typed.voiceCells << (cell ? cell->text() : QString());
    }
    typed.button = RadioGroup2->checkedId();
    return typed;
}

void TestPage::showStatus(quint8 databyte) {
    // Two hexadecimal digits padded with zero; arg writes them in lower case, so 10 becomes "0a"
    // and then "0A".
    Edit6->setText(QStringLiteral("%1").arg(uint(databyte), 2, 16, QLatin1Char('0')).toUpper());
}
