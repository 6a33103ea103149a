// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/versioninfo.h"

#include <QList>
#include <QMainWindow>

class ClickablePanel;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class Terminal;

// The terminal's window: the call panel at the top, the log box below it and the
// settings area at the bottom, which only the taller setup view shows. It shows what
// the terminal holds and forwards the clerk's actions to it.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int clientWidth = 353;

    // `version`: the program's version data for the version box (nullptr: none).
    explicit TForm1(Terminal &terminal, const VersionResource *version = nullptr,
                    QWidget *parent = nullptr);

    QAction *Setup1;
    QAction *Csatalkozs1;
    QAction *Szetkapcsols1;
    QAction *Verzi1;

    QLineEdit *Edit1;
    QLabel *Label3;
    QLabel *Label4;
    QList<QPushButton *> keypadButtons; // "7" "8" "9" "4" "5" "6" "1" "2" "3" "Jav." "0" "CE"
    QPushButton *nextCustomerButton;
    QPushButton *callNumberButton;
    QPushButton *repeatCallButton;
    QPushButton *deleteCallButton;
    QPushButton *transferButton;
    ClickablePanel *Panel1;
    QLabel *panelCaption;
    QLabel *Label5;
    QPlainTextEdit *memo1;
    QLineEdit *Edit4;
    // The label of the setup password prompt, shown with it.
    QLabel *passwordLabel;
    QLineEdit *Edit2;
    QLineEdit *Edit3;
    QComboBox *ComboBox1;
    QLineEdit *newPasswordEdit;
    QPushButton *saveButton;
    QPushButton *cancelButton;

    // A notice that stays below the window's content until the window closes (the log
    // box pushes its lines out within seconds): the first start's copying.
    void showNotice(const QString &text);
    // The notice shown (empty: none).
    QString notice() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildCallPanel(QWidget *client);
    void buildErrorPanel(QWidget *client);
    void buildSetupArea(QWidget *client);
    void connectTerminal();
    void showNumber();
    void showDisplays();
    void showErrorPanel();
    void showLog();
    void showCounters();
    void showSetup();
    void showSetupFields();

    Terminal &terminal;
    QLabel *noticeLabel = nullptr;
    const VersionResource *version;
    VersionInfo versionInfo;
};
