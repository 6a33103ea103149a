// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/ui/voicepage.h"

#include "server/server.h"
#include "server/ui/cellselectiongate.h"
#include "server/ui/fixedcelldelegate.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

// Lays out the voice sample grid, its popup menu and the download controls, and wires them to the
// objects held by the server. The grid works directly on the sample list's own model, so the page
// keeps no copy of the rows. Operator actions go to the list, the image builder or the download;
// their change signals lead to the show methods, which read the current state again. The server
// must outlive the page.
VoicePage::VoicePage(Server &server, QWidget *parent) : QWidget(parent), server(server) {
    VoiceSampleList &list = server.voiceList;
    TextGridModel &model = list.StringGrid1;

    StringGrid1 = new QTableView;
    StringGrid1->setModel(&model);
    auto *gate = new CellSelectionGate(
        &model,
        [&list, &model](const QModelIndex &index) {
            // The fixed cell test comes first, so StringGrid1SelectCell is not asked about fixed
            // cells. Both calls take the column before the row, the reverse of model.index().
            return !model.isFixed(index.column(), index.row()) &&
                   list.StringGrid1SelectCell(index.column(), index.row());
        },
        StringGrid1);
    // Must follow setModel(), which installs a selection model of its own and would replace the
    // gate.
    StringGrid1->setSelectionModel(gate);
    StringGrid1->setItemDelegate(new FixedCellDelegate(StringGrid1));
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    // The title row is shown as the header, whose section borders the operator drags to
    // size the columns; the model's row 0 stays the store of the titles.
    StringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    StringGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    StringGrid1->horizontalHeader()->setHighlightSections(false);
    StringGrid1->setRowHidden(0, true);
    StringGrid1->verticalHeader()->hide();
    StringGrid1->verticalHeader()->setDefaultSectionSize(16);
    for (int column = 0; column < int(VoiceSampleList::columnWidths.size()); ++column)
        StringGrid1->setColumnWidth(column, VoiceSampleList::columnWidths[column]);
    StringGrid1->setMinimumSize(960, 541);
    // Row 0 is hidden, so the first row the operator can see is model row 1.
    gate->placeAt(model.index(1, 0));

    RadioGroup1 = new QGroupBox(QStringLiteral("Egység"));
    RadioGroup1->setToolTip(
        QStringLiteral("Annak kijelölése, hogy melyik eszközre menjen a hangletöltés"));
    RadioGroup1Items = new QButtonGroup(RadioGroup1);
    auto *units = new QHBoxLayout(RadioGroup1);
    const QStringList unitNames = {QStringLiteral("DPY"), QStringLiteral("PRN")};
    for (int unit = 0; unit < unitNames.size(); ++unit) {
        auto *item = new QRadioButton(unitNames[unit]);
        // The explicit id matches PromDownload::Unit, 0 for DPY and 1 for PRN, and is passed on
        // unchanged as the unit to download to. Without it QButtonGroup would assign negative ids.
        RadioGroup1Items->addButton(item, unit);
        units->addWidget(item);
    }
    // With one button checked from the start, checkedId() does not return -1 for an empty choice.
    RadioGroup1Items->button(0)->setChecked(true);
    RadioGroup1->setFixedWidth(113);

    Gauge1 = new QProgressBar;
    Gauge1->setValue(0);
    Gauge1->setMinimumHeight(35);
    Gauge1->hide();
    Label21 = new QLabel;
    Button1 = new QPushButton(QStringLiteral("Megszakítás"));
    Button1->setFixedSize(116, 24);
    Button1->hide();

    PopupMenu1 = new QMenu(this);
    sortorles1 = PopupMenu1->addAction(QStringLiteral("Sor törlése"));
    Sorbeszrsa1 = PopupMenu1->addAction(QStringLiteral("Sor beszúrása"));
    Sorbeszrsa1->setEnabled(false);
    sszellts1 = PopupMenu1->addAction(QStringLiteral("Összeállítás"));
    PopupMenu1->addSeparator();
    Betlts2 = PopupMenu1->addAction(QStringLiteral("Betöltés"));
    Ments1 = PopupMenu1->addAction(QStringLiteral("Mentés"));
    Mentsmint1 = PopupMenu1->addAction(QStringLiteral("Mentés mint.."));
    PopupMenu1->addSeparator();
    Letlts1 = PopupMenu1->addAction(QStringLiteral("Letöltés"));
    // Makes the grid emit customContextMenuRequested, on which the popup below depends.
    StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);

    auto *sizeAndAbort = new QVBoxLayout;
    sizeAndAbort->addWidget(Label21);
    sizeAndAbort->addWidget(Button1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(RadioGroup1);
    bottom->addWidget(Gauge1, 1);
    // While the gauge is hidden this spacer takes the free width and keeps the size label and the
    // abort button at the right edge.
    bottom->addStretch();
    bottom->addLayout(sizeAndAbort);
    auto *page = new QVBoxLayout(this);
    page->addWidget(StringGrid1, 1);
    page->addLayout(bottom);

    connect(StringGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // A scroll area reports the position in viewport coordinates, so the viewport has to map
        // it to the screen.
        PopupMenu1->popup(StringGrid1->viewport()->mapToGlobal(at));
    });
    connect(sortorles1, &QAction::triggered, &list, &VoiceSampleList::sortorles1Click);
    connect(sszellts1, &QAction::triggered, &server.promBuilder, &PromImageBuilder::sszellts1Click);
    connect(Betlts2, &QAction::triggered, &list, &VoiceSampleList::Betlts2Click);
    connect(Ments1, &QAction::triggered, &list, &VoiceSampleList::Ments1Click);
    connect(Mentsmint1, &QAction::triggered, &list, &VoiceSampleList::Mentsmint1Click);
    // The unit is read when the action is triggered, so the download goes to the choice in force
    // at that moment.
    connect(Letlts1, &QAction::triggered, this,
            [this] { this->server.promDownload.Letlts1Click(RadioGroup1Items->checkedId()); });
    connect(Button1, &QPushButton::clicked, &server.promDownload, &PromDownload::Button1Click);
    connect(&list, &VoiceSampleList::menuChanged, this, &VoicePage::showMenuState);
    connect(&server.promImage, &PromImage::changed, this, &VoicePage::showImage);
    connect(&server.promDownload, &PromDownload::gaugeChanged, this, &VoicePage::showDownload);
    // The signals report later changes only, so the initial state is fetched here. The gauge and
    // its button need no such call, as they were hidden above.
    showMenuState();
    showImage();
}

void VoicePage::showMenuState() {
    sortorles1->setEnabled(server.voiceList.sortorles1Enabled());
    Ments1->setEnabled(server.voiceList.Ments1Enabled());
}

void VoicePage::showImage() {
    Letlts1->setEnabled(server.promImage.Letlts1Enabled());
    Label21->setText(server.promImage.sizeCaption());
}

void VoicePage::showDownload() {
    const PromDownload &download = server.promDownload;
    // The range goes first, because QProgressBar ignores a value outside its current range. For an
    // image of 3 pages the maximum is 3 and the position runs 0, 1, 2, 3.
    Gauge1->setRange(0, download.gaugeMaximum());
    Gauge1->setValue(download.gaugePosition());
    // True only while pages are being sent, so both widgets stay hidden while the download command
    // awaits its acknowledgement, and disappear again when the download closes.
    Gauge1->setVisible(download.gaugeShown());
    Button1->setVisible(download.gaugeShown());
}
