// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/versioninfo.h"

#include <QMainWindow>

class NoticeArea;
class QAction;
class QueuePage;
class QTabWidget;
class Server;
class SettingsPage;
class VoicePage;
class TestPage;

// The server's main window: the menu and the notebook of pages. It shows what the
// server holds; closing it shuts the server down.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // The window's caption, the program's title.
    static inline const QString caption = QStringLiteral("Vorenta");

    // `version`: the program's version data for the version box (nullptr: none).
    explicit TForm1(Server &server, const VersionResource *version = nullptr,
                    QWidget *parent = nullptr);

    QAction *Communikciinddtsa1;
    QAction *Kommunikcilelltsa1;
    QAction *Vezi1;
    QTabWidget *TabbedNotebook1;
    SettingsPage *settingsPage;
    VoicePage *voicePage;
    TestPage *testPage;
    QueuePage *queuePage; // read-only
    // The server's notices above the pages, each until the operator dismisses it.
    NoticeArea *notices;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    Server &server;
    const VersionResource *version;
    VersionInfo versionInfo;
};
