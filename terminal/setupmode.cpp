// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/setupmode.h"

#include "common/codepage.h"
#include "common/prompts.h"
#include "common/wholenumber.h"
#include "terminal/counterlist.h"
#include "terminal/errorpanel.h"
#include "terminal/serverconnection.h"
#include "terminal/terminalsettings.h"

#include <QTimer>

// Moves the settings area between three states: closed, password prompt, and setup view with the
// taller window. Setup1Click opens the prompt and stops the status timer. The right password opens
// the view with the timer still stopped, while a wrong one or a lost focus starts it again. A save
// with a valid port and a cancel both leave through leaveSetupView, which restarts the timer.
// After each step the signals make the window redraw itself from the fields here.
SetupMode::SetupMode(TerminalSettings &settings, ServerConnection &connection,
                     CounterList &counters, ErrorPanel &errorPanel, QTimer &statusTimer,
                     Prompts &prompts, QObject *parent)
    : QObject(parent), settings(settings), connection(connection), counters(counters),
      errorPanel(errorPanel), statusTimer(statusTimer), prompts(prompts) {}

void SetupMode::fillFromSettings() {
    hostText = settings.ipconfigrec.serverhost();
    portText = QString::number(settings.ipconfigrec.serverport());
    emit fieldsChanged();
}

void SetupMode::Setup1Click() {
    statusTimer.stop();
    errorPanel.hide();
    promptVisible = true;
    emit changed();
}

void SetupMode::onPasswordEntered() {
    if (!promptVisible)
        return;
    // Cleared before the signal: hiding the focused field makes it lose the focus, and
    // onPasswordFocusLost must then find no prompt and return.
    promptVisible = false;
    if (settings.setuppassword.matches(passwordText)) {
        height = setupHeight;
        setupMenuEnabled = false;
        emit changed();
        return;
    }
    // The terminal goes on polling while the clerk reads the box and after it.
    statusTimer.start();
    emit changed();
    prompts.error(wrongPasswordText);
}

void SetupMode::onPasswordFocusLost(Qt::FocusReason reason) {
    if (!promptVisible)
        return;
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason ||
        reason == Qt::MenuBarFocusReason)
        return;
    promptVisible = false;
    statusTimer.start();
    emit changed();
}

void SetupMode::onHostEntered() {
    settings.ipconfigrec.setServerhost(hostText);
}

void SetupMode::onPortEntered() {
    if (const std::optional<qint32> port = portFromField())
        settings.ipconfigrec.setServerport(*port);
}

std::optional<qint32> SetupMode::portFromField() {
    const std::optional<long long> port = readWholeNumber(toCodepage(portText));
    // Checked as a long long before narrowing: 4294977296 would turn into 10000 as a qint32.
    if (port && *port >= 1 && *port <= 65535)
        return qint32(*port);
    prompts.error(badPortText);
    return std::nullopt;
}

void SetupMode::save() {
    // Closed first, because the end-of-connection handling stops the timer and shows the red
    // panel; leaveSetupView and hide below reverse both.
    connection.close();
    const std::optional<qint32> port = portFromField();
    if (!port)
        return;
    settings.ipconfigrec.setServerport(*port);
    settings.ipconfigrec.setServerhost(hostText);
    settings.ipconfigrec.setClerkindex(counters.selected());
    // Copied because leaveSetupView empties the field; an empty copy keeps the present password.
    const QString newPassword = newPasswordText;
    leaveSetupView();
    errorPanel.hide();
    if (const std::optional<QString> failure = settings.save())
        prompts.error(*failure);
    QString errorText;
    if (!newPassword.isEmpty() && !settings.setuppassword.change(newPassword, &errorText))
        prompts.error(errorText + QLatin1Char('.'));
    // Emitted even when a file could not be written, since the record in memory already holds the
    // new values.
    emit saved();
}

void SetupMode::cancel() {
    leaveSetupView();
}

void SetupMode::leaveSetupView() {
    height = normalHeight;
    setupMenuEnabled = true;
    passwordText.clear();
    newPasswordText.clear();
    statusTimer.start();
    emit changed();
    emit fieldsChanged();
}
