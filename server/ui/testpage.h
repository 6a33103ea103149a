// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/bus/testpanel.h"

#include <QWidget>

class QButtonGroup;
class QLineEdit;
class QPushButton;
class QTableWidget;
class Server;

// The "Teszt" page: the typed numbers, the voice code cells and the simulated button
// go into the test panel's messages; "Bejövő státusz:" shows the status byte of every
// acknowledged printer command.
class TestPage : public QWidget {
    Q_OBJECT
public:
    explicit TestPage(Server &server, QWidget *parent = nullptr);

    QLineEdit *MaskEdit1;      // "Klienszám:"
    QLineEdit *MaskEdit2;      // "Ügyintéző:"
    QLineEdit *MaskEdit3;      // "Várakozók száma:"
    QLineEdit *Edit6;          // "Bejövő státusz:"
    QTableWidget *StringGrid4; // "Hangadat:"
    QButtonGroup *RadioGroup2; // "Nyomógomb"
    QPushButton *Button3;      // "Küldés DPY"
    QPushButton *Button4;      // "Küldés PRN"
    QPushButton *Button5;      // "Status lekérés"
    QPushButton *Button6;      // "Vágás"

private:
    TestPanelEntries entries() const;
    void showStatus(quint8 databyte);

    TestPanel panel;
};
