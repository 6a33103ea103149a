// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMainWindow>

class QCheckBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QRadioButton;
class SimulatedUnits;

// The units at a glance: the printer's eight service buttons and fault switches, the
// last printed ticket, the display with its recent calls, the units' mode and the bus
// log in hexadecimal.
class UnitSimWindow : public QMainWindow {
    Q_OBJECT
public:
    UnitSimWindow(SimulatedUnits &units, const QString &lineDevice, QWidget *parent = nullptr);

private:
    QWidget *buildPrinter();
    QWidget *buildDisplay();
    QWidget *buildMode();
    void showPrinter();
    void showDisplay();
    void logTraffic(bool fromServer, const QByteArray &bytes);

    SimulatedUnits &units;
    QList<QCheckBox *> faultSwitches;
    QLabel *printerState = nullptr;
    QPlainTextEdit *ticketView = nullptr;
    QLabel *displayView = nullptr;
    QListWidget *callHistory = nullptr;
    QRadioButton *normalMode = nullptr;
    QRadioButton *silentMode = nullptr;
    QRadioButton *refuseMode = nullptr;
    QPlainTextEdit *busLog = nullptr;
};
