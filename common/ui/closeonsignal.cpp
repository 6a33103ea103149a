// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ui/closeonsignal.h"

#include "common/consoletext.h"
#include "common/terminationsignals.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QWidget>

namespace {
bool installed = false;
bool requested = false;
QPointer<QWidget> mainWindow;

// Ends the event loop of every open box, dialog and menu; the code that opened one goes
// on as if the operator had cancelled it.
void closeOpenBoxes() {
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible())
            continue;
        if (auto *dialog = qobject_cast<QDialog *>(widget))
            dialog->reject();
        else if (qobject_cast<QMenu *>(widget))
            widget->close();
    }
}

void stop() {
    requested = true;
    closeOpenBoxes();
    if (mainWindow)
        mainWindow->close();
}
} // namespace

void closeBoxesOnTerminationSignals() {
    if (installed)
        return;
    installed = true;
    onTerminationSignals(qApp, stop);
}

bool terminationRequested() {
    return requested;
}

bool boxRefusedWhileStopping(const QString &text) {
    if (!requested)
        return false;
    ConsoleStream(stderr) << text << '\n';
    return true;
}

bool closeOnTerminationSignals(QWidget *window) {
    closeBoxesOnTerminationSignals();
    mainWindow = window;
    if (!requested)
        return false;
    window->close();
    return true;
}
