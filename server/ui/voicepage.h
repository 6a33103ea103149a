// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QAction;
class QButtonGroup;
class QGroupBox;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QTableView;
class Server;

// The "Hangletöltés" page: the voice sample grid with its popup menu, the "Egység"
// choice, the download gauge and its "Megszakítás" button, and the image size label.
// It shows what the sample list and the image hold and forwards the operator's actions.
class VoicePage : public QWidget {
    Q_OBJECT
public:
    explicit VoicePage(Server &server, QWidget *parent = nullptr);

    QTableView *StringGrid1;
    QGroupBox *RadioGroup1;
    QButtonGroup *RadioGroup1Items; // id 0 "DPY" (checked at start), id 1 "PRN"
    QProgressBar *Gauge1;           // hidden until a download runs
    QLabel *Label21;
    QPushButton *Button1; // "Megszakítás", hidden until a download runs

    QMenu *PopupMenu1;
    QAction *sortorles1;
    QAction *Sorbeszrsa1;
    QAction *sszellts1;
    QAction *Betlts2;
    QAction *Ments1;
    QAction *Mentsmint1;
    QAction *Letlts1;

private:
    void showMenuState();
    void showImage();
    void showDownload();

    Server &server;
};
