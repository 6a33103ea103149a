#include "common/ui/guardedapplication.h"

#include <exception>
#include <QMessageBox>

GuardedApplication::GuardedApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &failure) {
        QMessageBox::critical(nullptr, applicationDisplayName(),
                              QString::fromLocal8Bit(failure.what()) + QLatin1Char('.'));
    }
    return false;
}
