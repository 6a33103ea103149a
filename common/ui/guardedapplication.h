#pragma once

#include <QApplication>

// The application object of both programs. An exception that escapes an event handler
// ends that handler only: its message is shown with a full stop added, and the program
// goes on.
class GuardedApplication : public QApplication {
public:
    GuardedApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};
