// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollBar;
class QTableView;
class Server;

// The "Beállítások" page: the three text grids, the counters' services, the log, the port and TCP
// port fields and the four bars. It shows what the server holds and forwards the operator's edits.
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPage(Server &server, QWidget *parent = nullptr);

    // Puts the loaded settings into the controls (start-up, after the settings are read).
    void applySettings();

    QTableView *buttonGrid;
    QTableView *headerGrid;
    QTableView *namesGrid;
    QTableView *countersGrid;
    QPlainTextEdit *logView;
    QLabel *clockLabel;
    QLabel *tcpStatusLabel;
    QComboBox *ComboBox1;
    QLineEdit *tcpPortEdit;
    QScrollBar *dpyVolumeBar;
    QScrollBar *prnVolumeBar;
    QScrollBar *cutTimeBar;
    QScrollBar *repeatBar;
    QLabel *dpyVolumeLabel;
    QLabel *prnVolumeLabel;
    QLabel *cutTimeLabel;
    QLabel *repeatLabel;

private:
    void showBarValues();
    void showClock();

    Server &server;
};
