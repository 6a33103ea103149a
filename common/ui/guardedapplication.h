// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/ui/messageboxprompts.h"

#include <QApplication>

// The application object of both programs. An exception that escapes an event handler
// ends that handler only: its message is shown with a full stop added, and the program
// goes on. The same message is not shown again while its box is open, so a fault that
// recurs on every timer tick never stacks boxes.
class GuardedApplication : public QApplication {
public:
    GuardedApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

private:
    MessageBoxPrompts handlerErrors;
};
