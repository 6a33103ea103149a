// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/ui/tform1.h"

#include "common/ui/exactwindowtitle.h"
#include "common/ui/noticearea.h"
#include "server/server.h"
#include "server/ui/queuepage.h"
#include "server/ui/settingspage.h"
#include "server/ui/testpage.h"
#include "server/ui/voicepage.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QTabWidget>
#include <QVBoxLayout>

// Assembles the main window: a menu whose items act directly on the server, and the notices above
// a notebook of four pages. The window keeps no state of the calling itself; it passes actions to
// the server and follows its signals. The server is held by reference and must outlive the window,
// and closing the window shuts it down.
TForm1::TForm1(Server &server, const VersionResource *version, QWidget *parent)
    : QMainWindow(parent), server(server), version(version) {
    Communikciinddtsa1 = menuBar()->addAction(QStringLiteral("Kommunikáció inddítása"));
    Kommunikcilelltsa1 = menuBar()->addAction(QStringLiteral("Kommunikáció leállítása"));
    // The starting state, with nothing to stop yet. From then on both items are set together from
    // the cycle's answers whenever it signals a change.
    Kommunikcilelltsa1->setEnabled(false);
    connect(Communikciinddtsa1, &QAction::triggered, &server,
            [&server] { server.startCommunication(false); });
    connect(Kommunikcilelltsa1, &QAction::triggered, &server.cycle,
            &CommCycle::Kommunikcilelltsa1Click);
    connect(&server.cycle, &CommCycle::menuItemsChanged, this, [this]() {
        Communikciinddtsa1->setEnabled(this->server.cycle.startItemEnabled());
        Kommunikcilelltsa1->setEnabled(this->server.cycle.stopItemEnabled());
    });
    connect(menuBar()->addAction(QStringLiteral("Új nap kezdése")), &QAction::triggered, &server,
            &Server::startNewDay);
    Vezi1 = menuBar()->addAction(QStringLiteral("Vezió"));
    connect(Vezi1, &QAction::triggered, this,
            [this]() { showVersionBox(versionInfo, this->version, this->server.prompts); });

    TabbedNotebook1 = new QTabWidget;
    settingsPage = new SettingsPage(server);
    voicePage = new VoicePage(server);
    testPage = new TestPage(server);
    queuePage = new QueuePage(server);
    TabbedNotebook1->addTab(settingsPage, QStringLiteral("Beállítások"));
    TabbedNotebook1->addTab(voicePage, QStringLiteral("Hangletöltés"));
    TabbedNotebook1->addTab(testPage, QStringLiteral("Teszt"));
    TabbedNotebook1->addTab(queuePage, QStringLiteral("Sorok"));
    // Connected after the tabs are added: adding the first one already changes the current index,
    // and the server would take that for a page change.
    connect(TabbedNotebook1, &QTabWidget::currentChanged, &server, &Server::TabbedNotebook1Change);
    notices = new NoticeArea;
    connect(&server, &Server::noticeRaised, notices, &NoticeArea::addNotice);
    connect(&server, &Server::noticeWithdrawn, notices, &NoticeArea::removeNotice);
    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(notices);
    // The stretch gives the notebook the remaining height, so the notices take only what they
    // need.
    layout->addWidget(TabbedNotebook1, 1);
    setCentralWidget(central);
    resize(1000, 660);
    setWindowTitle(caption);
    keepWindowTitleExact(this);
}

// The server is shut down before the close is accepted. The event is accepted unconditionally, so
// nothing here can keep the window open.
void TForm1::closeEvent(QCloseEvent *event) {
    server.shutdown();
    event->accept();
}
