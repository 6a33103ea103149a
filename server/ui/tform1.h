#pragma once

#include <QMainWindow>

class QAction;
class QTabWidget;
class Server;
class SettingsPage;
class VoicePage;

// The server's main window: the menu and the notebook of pages. It shows what the
// server holds; closing it shuts the server down.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(Server &server, QWidget *parent = nullptr);

    QAction *Communikciinddtsa1;
    QAction *Kommunikcilelltsa1;
    QAction *Vezi1;
    QTabWidget *TabbedNotebook1;
    SettingsPage *settingsPage;
    VoicePage *voicePage;
    QWidget *testPage;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    Server &server;
};
