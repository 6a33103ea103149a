#include "common/ui/guardedapplication.h"

#include "common/ui/closeonsignal.h"

#include <exception>
#include <QMessageBox>

GuardedApplication::GuardedApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &failure) {
        const QString text = QString::fromLocal8Bit(failure.what()) + QLatin1Char('.');
        if (!boxRefusedWhileStopping(text))
            QMessageBox::critical(nullptr, applicationDisplayName(), text);
    }
    return false;
}
