// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

class CounterList;
class ErrorPanel;
class Prompts;
class QTimer;
class ServerConnection;
class TerminalSettings;

// The password-protected settings area: the password prompt, the host, port, counter
// and new-password fields, and saving or cancelling. The field texts live here; the
// window shows them and hands back what the clerk types.
class SetupMode : public QObject {
    Q_OBJECT
public:
    static constexpr int normalHeight = 400;
    static constexpr int setupHeight = 500;
    static inline const QString wrongPasswordText = QStringLiteral("Hibás jelszó! Próbálja újra!");
    static inline const QString badPortText = QStringLiteral("Hibás PORT szám");

    SetupMode(TerminalSettings &settings, ServerConnection &connection, CounterList &counters,
              ErrorPanel &errorPanel, QTimer &statusTimer, Prompts &prompts,
              QObject *parent = nullptr);

    bool isPromptVisible() const { return promptVisible; }
    int windowHeight() const { return height; }
    bool isSetupMenuEnabled() const { return setupMenuEnabled; }

    // The field texts. The window sets them as the clerk types; the logic fills and
    // empties them, and then emits fieldsChanged.
    QString passwordText;
    QString hostText;
    QString portText = QStringLiteral("10000");
    QString newPasswordText;

    // Start-up: the host and port fields show the settings read.
    void fillFromSettings();

    void Setup1Click();
    void onPasswordEntered();
    // The password field lost the focus. A click elsewhere in the window (or Tab) ends
    // the prompt; switching to another window, or a menu or context menu that opens
    // over it, keeps it: the clerk comes back to the field.
    void onPasswordFocusLost(Qt::FocusReason reason);
    void onHostEntered();
    void onPortEntered();
    void save();
    void cancel();

Q_SIGNALS:
    void changed();
    void fieldsChanged();
    // The settings were saved: the terminal connects with them.
    void saved();

private:
    // The port field's text as a port from 1 to 65535; shows the error box otherwise.
    std::optional<qint32> portFromField();
    void leaveSetupView();

    TerminalSettings &settings;
    ServerConnection &connection;
    CounterList &counters;
    ErrorPanel &errorPanel;
    QTimer &statusTimer;
    Prompts &prompts;
    bool promptVisible = false;
    int height = normalHeight;
    bool setupMenuEnabled = true;
};
