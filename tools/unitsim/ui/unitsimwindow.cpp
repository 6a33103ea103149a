// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/unitsim/ui/unitsimwindow.h"

#include "tools/unitsim/hexbytes.h"
#include "tools/unitsim/simulatedunits.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// Upper limit for the bus log. Byte dumps and event lines count against it alike, as both go to
// the same view.
constexpr int busLogLines = 2000;
// The position is the bit number in the printer's fault bits: faultNames[2] belongs to the mask 4.
// Reordering the names would put them on the wrong switches.
const char *const faultNames[] = {"PE paper out", "TH overheated", "PO holder open",
                                  "CU cutter jammed"};
} // namespace

// Keeps a reference to `units`, which therefore has to outlive the window. The build functions
// create the widgets that the show functions write to, so they run before the signals are
// connected and before the first showPrinter().
UnitSimWindow::UnitSimWindow(SimulatedUnits &units, const QString &lineDevice, QWidget *parent)
    : QMainWindow(parent), units(units) {
    setWindowTitle(QStringLiteral("Unit simulator - %1").arg(lineDevice));
    auto *central = new QWidget(this);
    auto *layout = new QGridLayout(central);
    layout->addWidget(new QLabel(QStringLiteral("Line for the server: %1").arg(lineDevice)), 0, 0,
                      1, 3);
    layout->addWidget(buildPrinter(), 1, 0);
    layout->addWidget(buildDisplay(), 1, 1);
    layout->addWidget(buildMode(), 1, 2);
    busLog = new QPlainTextEdit;
    busLog->setObjectName("busLog");
    busLog->setReadOnly(true);
    // Beyond this limit the view drops its oldest lines, so a long run does not grow without end.
    busLog->setMaximumBlockCount(busLogLines);
    busLog->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto *busBox = new QGroupBox(QStringLiteral("Bus"));
    (new QVBoxLayout(busBox))->addWidget(busLog);
    layout->addWidget(busBox, 2, 0, 1, 3);
    setCentralWidget(central);

    connect(&units.printer(), &PrinterUnit::changed, this, &UnitSimWindow::showPrinter);
    connect(&units.display(), &DisplayUnit::callShown, this, &UnitSimWindow::showDisplay);
    connect(&units, &SimulatedUnits::traffic, this, &UnitSimWindow::logTraffic);
    // Events go into the same view as the traffic, which leaves each event line among the bytes
    // logged around it.
    connect(&units, &SimulatedUnits::event, busLog, &QPlainTextEdit::appendPlainText);
    // Fills in the state line at once; otherwise it would stay empty until the printer next
    // reports a change.
    showPrinter();
}

QWidget *UnitSimWindow::buildPrinter() {
    auto *box = new QGroupBox(QStringLiteral("Ticket printer"));
    auto *layout = new QVBoxLayout(box);
    auto *buttons = new QGridLayout;
    // Index 0 to 7 goes to pressButton(), while the caption and object name use 1 to 8. Four
    // buttons make a row: index 5, captioned 6, lands in row 1, column 1.
    for (int index = 0; index < 8; ++index) {
        auto *button = new QPushButton(QString::number(index + 1));
        button->setObjectName(QStringLiteral("serviceButton%1").arg(index + 1));
        // `index` is captured by value, because the loop variable is gone by the time of a click.
        connect(button, &QPushButton::clicked, this, [this, index]() { units.pressButton(index); });
        buttons->addWidget(button, index / 4, index % 4);
    }
    layout->addLayout(buttons);
    for (int bit = 0; bit < 4; ++bit) {
        auto *fault = new QCheckBox(QLatin1String(faultNames[bit]));
        fault->setObjectName(QStringLiteral("fault%1").arg(bit));
        // Done before toggled is connected, so showing bits that are already set does not write
        // them back to the printer.
        fault->setChecked(units.printer().faultBits() & (1 << bit));
        connect(fault, &QCheckBox::toggled, this, [this, bit](bool on) {
            // The bits are read afresh on each toggle so that only this switch's bit changes. With
            // bits 5, switching bit 1 on gives 7; switching bit 0 off gives 4.
            const quint8 bits = units.printer().faultBits();
            units.printer().setFaultBits(on ? bits | (1 << bit) : bits & ~(1 << bit));
        });
        faultSwitches.append(fault);
        layout->addWidget(fault);
    }
    printerState = new QLabel;
    layout->addWidget(printerState);
    ticketView = new QPlainTextEdit;
    ticketView->setObjectName("ticketView");
    ticketView->setReadOnly(true);
    ticketView->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // At least 28 characters wide. The font has to be set first, since the width is measured with
    // the view's current font.
    ticketView->setMinimumWidth(ticketView->fontMetrics().horizontalAdvance('M') * 28);
    layout->addWidget(ticketView);
    return box;
}

QWidget *UnitSimWindow::buildDisplay() {
    auto *box = new QGroupBox(QStringLiteral("Display"));
    auto *layout = new QVBoxLayout(box);
    displayView = new QLabel(QStringLiteral("---"));
    displayView->setObjectName("displayView");
    // font() hands out a copy, so the changes take effect only through the setFont() below.
    QFont big = displayView->font();
    big.setPointSize(big.pointSize() * 3);
    big.setBold(true);
    displayView->setFont(big);
    displayView->setAlignment(Qt::AlignCenter);
    layout->addWidget(displayView);
    callHistory = new QListWidget;
    callHistory->setObjectName("callHistory");
    layout->addWidget(callHistory);
    return box;
}

QWidget *UnitSimWindow::buildMode() {
    auto *box = new QGroupBox(QStringLiteral("Units"));
    auto *layout = new QVBoxLayout(box);
    normalMode = new QRadioButton(QStringLiteral("Answer"));
    silentMode = new QRadioButton(QStringLiteral("Silent (no reply)"));
    refuseMode = new QRadioButton(QStringLiteral("Refuse everything"));
    normalMode->setObjectName("normalMode");
    silentMode->setObjectName("silentMode");
    refuseMode->setObjectName("refuseMode");
    // The mode may already differ from Normal when the window opens, so the buttons start from
    // what the units report.
    normalMode->setChecked(units.mode() == SimulatedUnits::Mode::Normal);
    silentMode->setChecked(units.mode() == SimulatedUnits::Mode::Silent);
    refuseMode->setChecked(units.mode() == SimulatedUnits::Mode::RefuseAll);
    const auto modeSwitch = [this](QRadioButton *button, SimulatedUnits::Mode mode) {
        // Moving from one radio button to another toggles both. Only the one that goes on sets the
        // mode, so a change makes one setMode() call.
        connect(button, &QRadioButton::toggled, this, [this, mode](bool on) {
            if (on)
                units.setMode(mode);
        });
    };
    // Connected after the initial setChecked() calls, so building the box does not set the mode
    // again.
    modeSwitch(normalMode, SimulatedUnits::Mode::Normal);
    modeSwitch(silentMode, SimulatedUnits::Mode::Silent);
    modeSwitch(refuseMode, SimulatedUnits::Mode::RefuseAll);
    // The layout makes the box the parent of all three buttons, and Qt keeps radio buttons with
    // the same parent mutually exclusive.
    layout->addWidget(normalMode);
    layout->addWidget(silentMode);
    layout->addWidget(refuseMode);
    layout->addStretch();
    return box;
}

void UnitSimWindow::showPrinter() {
    const PrinterUnit &printer = units.printer();
    printerState->setText(QStringLiteral("Presses waiting: %1   Cuts: %2")
                              .arg(printer.pendingPresses())
                              .arg(printer.cutCount()));
    // constLast() needs a non-empty list. Before the first ticket the view is left as it is.
    if (!printer.tickets().isEmpty())
        ticketView->setPlainText(printer.tickets().constLast().paperLines().join('\n'));
}

// Needs at least one call in the display's list, because constLast() must not be used on an empty
// one. That is why it runs on callShown and, unlike showPrinter(), is not called from the
// constructor.
void UnitSimWindow::showDisplay() {
    const DisplayCall &call = units.display().calls().constLast();
    // Both texts go into one arg() call, which replaces the markers in a single pass; a '%' in the
    // ticket text cannot be taken for a marker.
    const QString text =
        QStringLiteral("%1 \u2192 %2")
            .arg(QString::fromLatin1(call.ticket).trimmed(), QString::fromLatin1(call.counter));
    displayView->setText(text);
    callHistory->insertItem(0, text);
    // The newest call is at the top, so the surplus is removed from the bottom. takeItem() hands
    // the item over to the caller, hence the delete.
    while (callHistory->count() > DisplayUnit::keptCalls)
        delete callHistory->takeItem(callHistory->count() - 1);
}

void UnitSimWindow::logTraffic(bool fromServer, const QByteArray &bytes) {
    // The arrows are seen from the units: "<-" is what they receive, "->" what they send.
    busLog->appendPlainText((fromServer ? QStringLiteral("<- ") : QStringLiteral("-> ")) +
                            hexBytes(bytes));
}
