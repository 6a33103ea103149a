// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/ui/settingspage.h"

#include "common/codepage.h"
#include "server/server.h"
#include "server/ui/clickablelabel.h"
#include "server/ui/fixedcelldelegate.h"

#include <QComboBox>
#include <QDateTime>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableView>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {
// Builds the settings page and ties its controls to the server. The grids are views directly on
// the server's text and counter models, so edits reach those models at once and the save buttons
// only ask for them to be stored. The log view mirrors the communication log through its signals,
// and the clock and TCP status follow the status tick. The port list and the bars call the
// server's setters on every change; applySettings goes the other way and must run once the
// settings are loaded, as the constructor fills in none of them.
QTableView *makeGrid(TextGridModel &model, const QList<int> &widths, const QString &hint) {
    auto *grid = new QTableView;
    grid->setModel(&model);
    grid->setItemDelegate(new FixedCellDelegate(grid));
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(20);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    for (int column = 0; column < widths.size(); ++column)
        grid->setColumnWidth(column, widths[column]);
    grid->setToolTip(hint);
    return grid;
}

QLabel *titled(const QString &text) {
    return new QLabel(text);
}

// The range comes from ServerSettings, so that the bar and the settings agree on the positions.
// The minimum height keeps the bar usable when the layout is squeezed.
QScrollBar *makeBar(ServerSettings::BarRange range, const QString &hint) {
    auto *bar = new QScrollBar(Qt::Vertical);
    bar->setRange(range.minimum, range.maximum);
    bar->setToolTip(hint);
    bar->setMinimumHeight(160);
    return bar;
}
} // namespace

// The widgets are created without a parent and become children of the page when the layouts are
// installed at the end. A widget left out of the layouts would be neither shown in the page nor
// deleted with it.
SettingsPage::SettingsPage(Server &server, QWidget *parent) : QWidget(parent), server(server) {
    TextTables &texts = server.texts;
    buttonGrid = makeGrid(texts.buttonGrid, {30, 361, 361},
                          QStringLiteral("Printer nyomógombokhoz tartozó szöveg, mely megjelenik "
                                         "a cédulán"));
    buttonGrid->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    headerGrid = makeGrid(texts.headerGrid, {361},
                          QStringLiteral("Printer fejléc szöveg, mely megjelenik a cédulán"));
    namesGrid =
        makeGrid(texts.namesGrid, {25, 375, 25}, QStringLiteral("Ügyintéző vagy az állomás neve"));
    countersGrid = makeGrid(server.counters.grid, {70, 170},
                            QStringLiteral("Pultonként a kiszolgált ügyek száma vesszővel "
                                           "elválasztva; ! az ügy után: elsőbbségi ügy. "
                                           "Elsőbbség: legfeljebb ennyit vár más ügyfél az "
                                           "elsőbbségiek miatt, percben (15) vagy perc:mp "
                                           "alakban (0:30); üresen 15 perc"));
    // All ten rows, the limit's last, in the column's room without a scroll bar.
    countersGrid->verticalHeader()->setDefaultSectionSize(18);
    // Ten rows of 18 pixels make 180, plus the frame at top and bottom. The header is hidden and
    // needs no room. The height is taken once, from the row count at construction.
    countersGrid->setMinimumHeight(18 * server.counters.grid.rowCount() +
                                   2 * countersGrid->frameWidth());

    logView = new QPlainTextEdit;
    logView->setReadOnly(true);
    // The log view only follows the log: an undo history of its appends and removals
    // would keep every line ever logged.
    logView->setUndoRedoEnabled(false);
    logView->setLineWrapMode(QPlainTextEdit::NoWrap);
    logView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    logView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    logView->setContextMenuPolicy(Qt::CustomContextMenu);
    // Lines logged before the page existed are copied first; the signals connected below deliver
    // the later ones. The log holds code page bytes, so both ways convert with fromCodepage.
    for (const QByteArray &line : server.commlog.lines())
        logView->appendPlainText(fromCodepage(line));
    connect(logView, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QMenu menu;
        // In this constructor the bare name server means the parameter, which the lambdas don't
        // capture; this->server reaches the member, which is still valid when they run later.
        menu.addAction(QStringLiteral("Napló mentése (COMM.LOG)  néven"), this,
                       [this]() { this->server.commlog.save(); });
        menu.exec(logView->mapToGlobal(at));
    });
    connect(&server.commlog, &CommLog::lineAppended, this,
            [this](const QByteArray &line) { logView->appendPlainText(fromCodepage(line)); });
    // Keeps the view as short as the log when the log drops its oldest line.
    connect(&server.commlog, &CommLog::firstLineRemoved, this, [this]() {
        QTextCursor cursor(logView->document()->firstBlock());
        cursor.select(QTextCursor::BlockUnderCursor);
        // The block selection covers the text of the first line but not the break after it.
        // Extending it by one character takes the break too: of "A" and "B" only "B" is left,
        // rather than an empty line above "B".
        cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    });

    auto *saveButton = new QPushButton(QStringLiteral("Szövegek mentése"));
    QFont bold = saveButton->font();
    bold.setBold(true);
    saveButton->setFont(bold);
    saveButton->setToolTip(
        QStringLiteral("A nyomógombok, fejléc és ügyintézők neveinek tárolása file-ban "));
    connect(saveButton, &QPushButton::clicked, this, [this]() { this->server.texts.save(); });
    auto *countersSaveButton = new QPushButton(QStringLiteral("Pultok mentése"));
    countersSaveButton->setFont(bold);
    countersSaveButton->setToolTip(
        QStringLiteral("A pultok ügyeinek tárolása (pultok.txt) és érvénybe léptetése"));
    connect(countersSaveButton, &QPushButton::clicked, this,
            [this]() { this->server.counters.save(); });

    clockLabel = new QLabel;
    // The local pointer keeps the ClickableLabel type, because the member is a plain QLabel and
    // has no clicked signal. The text given here stands until the first status tick replaces it.
    auto *tcpStatus = new ClickableLabel(QStringLiteral("TCP ÁLL"));
    tcpStatusLabel = tcpStatus;
    connect(tcpStatus, &ClickableLabel::clicked, this,
            [this]() { this->server.terminals.tcpStatusLabelClick(); });
    connect(&server, &Server::statusTicked, this, &SettingsPage::showClock);
    connect(&server, &Server::statusTicked, this,
            [this]() { tcpStatusLabel->setText(this->server.terminals.tcpStatusText()); });

    ComboBox1 = new QComboBox;
    ComboBox1->setEditable(true);
    // Typed text is never added to the list, so an index keeps its meaning: the port number less
    // one, from 0 for COM1 to 15 for COM16.
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    for (int port = 1; port <= 16; ++port)
        ComboBox1->addItem(QStringLiteral("COM%1").arg(port));
    ComboBox1->setToolTip(
        QStringLiteral("Soros kommunikációs port a kijelző és nyomtató egységek elérésére"));
    // Done before the signal is connected, so this first selection doesn't reach the server as a
    // choice of port.
    ComboBox1->setCurrentIndex(0);
    // Typing a text that names no entry leaves the list without a selection.
    connect(ComboBox1, &QComboBox::currentTextChanged, this, [this](const QString &text) {
        // The server gets the index of the exact entry, or -1 if there is none: "COM12" gives 11,
        // "COM99" gives -1.
        this->server.ComboBox1Change(ComboBox1->findText(text, Qt::MatchExactly));
    });

    tcpPortEdit = new QLineEdit;
    tcpPortEdit->setToolTip(
        QStringLiteral("TCP port beállítás az ügyintézőkkel való kommunikációhoz"));
    // The port is handed over only on Enter; text typed and then left is not forwarded.
    connect(tcpPortEdit, &QLineEdit::returnPressed, this,
            [this]() { this->server.terminals.tcpPortEnter(tcpPortEdit->text()); });

    dpyVolumeBar =
        makeBar(ServerSettings::volumeBar, QStringLiteral("Kijelző hangbemondás hangereje"));
    prnVolumeBar =
        makeBar(ServerSettings::volumeBar, QStringLiteral("Nyomtató hangbemondás hangereje"));
    cutTimeBar = makeBar(ServerSettings::cutTimeBar, QStringLiteral("Papírvágási idő"));
    repeatBar =
        makeBar(ServerSettings::repeatBar, QStringLiteral("Kijelző hangbemondás ismétlésszám"));
    dpyVolumeLabel = new QLabel;
    prnVolumeLabel = new QLabel;
    cutTimeLabel = new QLabel;
    repeatLabel = new QLabel;
    // Connects one bar to one setter of ServerSettings, passed as a pointer to a member function.
    // The setter runs before the labels are redrawn, because they are read back from the settings.
    // Moving the bar from code takes the same path as dragging it.
    const auto follow = [this](QScrollBar *bar, auto setter) {
        connect(bar, &QScrollBar::valueChanged, this, [this, setter](int position) {
            (this->server.settings.*setter)(position);
            showBarValues();
        });
    };
    follow(dpyVolumeBar, &ServerSettings::setDpyVolumePosition);
    follow(prnVolumeBar, &ServerSettings::setPrnVolumePosition);
    follow(cutTimeBar, &ServerSettings::setCutTimePosition);
    follow(repeatBar, &ServerSettings::setRepeatPosition);

    auto *device = new QGroupBox(QStringLiteral("PRINTER ÉS KIJELZŐ:"));
    auto *deviceLayout = new QGridLayout(device);
    deviceLayout->addWidget(ComboBox1, 0, 0, 1, 4);
    deviceLayout->addWidget(new QLabel(QStringLiteral("TCP PORT:")), 1, 0, 1, 2);
    deviceLayout->addWidget(tcpPortEdit, 1, 2, 1, 2);
    // Each entry becomes one column of the group: caption in row 2, bar in row 3, value in row 4.
    // The four entries match the four columns that the port list spans in row 0, so a fifth bar
    // would need wider spans above.
    const QList<QPair<QString, QPair<QScrollBar *, QLabel *>>> bars = {
        {QStringLiteral("DPY-H."), {dpyVolumeBar, dpyVolumeLabel}},
        {QStringLiteral("PRN H."), {prnVolumeBar, prnVolumeLabel}},
        {QStringLiteral("VÁGÁS"), {cutTimeBar, cutTimeLabel}},
        {QStringLiteral("ISM."), {repeatBar, repeatLabel}},
    };
    for (int column = 0; column < bars.size(); ++column) {
        deviceLayout->addWidget(new QLabel(bars[column].first), 2, column, Qt::AlignHCenter);
        deviceLayout->addWidget(bars[column].second.first, 3, column, Qt::AlignHCenter);
        deviceLayout->addWidget(bars[column].second.second, 4, column, Qt::AlignHCenter);
    }

    auto *left = new QVBoxLayout;
    left->addWidget(titled(QStringLiteral("Printer nyomógombszövegek (max. 20 karakter "
                                          "soronként)")));
    left->addWidget(buttonGrid, 3);
    left->addWidget(titled(QStringLiteral("Fejléc három sora (max. 20 karakter soronként)")));
    left->addWidget(headerGrid, 1);
    auto *namesAndLog = new QHBoxLayout;
    auto *namesColumn = new QVBoxLayout;
    namesColumn->addWidget(titled(QStringLiteral("Ügyintézők")));
    namesColumn->addWidget(namesGrid);
    auto *logColumn = new QVBoxLayout;
    logColumn->addWidget(titled(QStringLiteral("Kommunikációs napló")));
    logColumn->addWidget(logView);
    namesAndLog->addLayout(namesColumn, 1);
    namesAndLog->addLayout(logColumn, 1);
    // The stretch factors 3, 1 and 3 share out the spare height between the button texts, the
    // header and the row with names and log.
    left->addLayout(namesAndLog, 3);

    auto *right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("Beaállítások.")));
    right->addWidget(device);
    right->addWidget(saveButton);
    right->addWidget(titled(QStringLiteral("Pultok ügyei")));
    right->addWidget(countersGrid);
    right->addWidget(countersSaveButton);
    right->addStretch();
    right->addWidget(tcpStatusLabel);
    right->addWidget(clockLabel);

    auto *page = new QHBoxLayout(this);
    // Only the left side has a stretch factor, so it takes the extra width when the window grows,
    // while the right column keeps to the width it needs.
    page->addLayout(left, 1);
    page->addLayout(right);
}

// Copies the settings into the controls. Only the port list is silenced: a bar that moves emits
// valueChanged and hands the position just read back to its setter. The TCP port field reacts to
// Enter alone, so setText triggers nothing.
void SettingsPage::applySettings() {
    const ServerSettings &settings = server.settings;
    const qint32 port = settings.comportindex();
    {
        // Showing the stored port is no choice of the operator's: a value outside the
        // list leaves the list without a selection and stays stored as it is.
        const QSignalBlocker quiet(ComboBox1);
        // With 16 entries, a stored 3 selects COM4, while 16 or a negative number gives -1, no
        // selection.
        ComboBox1->setCurrentIndex(port >= 0 && port < ComboBox1->count() ? port : -1);
    }
    tcpPortEdit->setText(QString::number(settings.tcpport()));
    prnVolumeBar->setValue(settings.prnVolumePosition());
    cutTimeBar->setValue(settings.cutTimePosition());
    dpyVolumeBar->setValue(settings.dpyVolumePosition());
    repeatBar->setValue(settings.repeatPosition());
    // A bar already at its stored position emits no signal, so the labels are filled here in any
    // case.
    showBarValues();
}

// Shows the values the settings hold, not the bar positions, which the settings keep as a separate
// figure. All four are rewritten whichever bar moved.
void SettingsPage::showBarValues() {
    const ServerSettings &settings = server.settings;
    dpyVolumeLabel->setText(QString::number(settings.dpyVolume()));
    prnVolumeLabel->setText(QString::number(settings.prnVolume()));
    cutTimeLabel->setText(QString::number(settings.cutTime()));
    repeatLabel->setText(QString::number(settings.repeatnum()));
}

// Date and time come from one reading of the clock, so they can't fall on different sides of
// midnight. The format follows the system's locale.
void SettingsPage::showClock() {
    const QLocale locale = QLocale::system();
    const QDateTime now = QDateTime::currentDateTime();
    clockLabel->setText(locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                        locale.toString(now.time(), QLocale::LongFormat));
}
