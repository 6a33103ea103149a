#include "common/ui/messageboxprompts.h"

#include "common/ui/closeonsignal.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

MessageBoxPrompts::MessageBoxPrompts(QWidget *parent) : parent(parent) {}

void MessageBoxPrompts::error(const QString &text) {
    if (boxRefusedWhileStopping(text) || openErrors.contains(text))
        return;
    openErrors.insert(text);
    QMessageBox::critical(parent, QApplication::applicationDisplayName(), text);
    openErrors.remove(text);
}

void MessageBoxPrompts::information(const QString &caption, const QString &text) {
    if (boxRefusedWhileStopping(text))
        return;
    QMessageBox::information(parent, caption, text);
}

bool MessageBoxPrompts::warningYesCancel(const QString &text) {
    if (boxRefusedWhileStopping(text))
        return false;
    return QMessageBox::warning(parent, QApplication::applicationDisplayName(), text,
                                QMessageBox::Yes | QMessageBox::Cancel) == QMessageBox::Yes;
}

QString MessageBoxPrompts::openFileName() {
    if (terminationRequested())
        return {};
    return QFileDialog::getOpenFileName(parent);
}

QString MessageBoxPrompts::saveFileName(const QString &startDir) {
    if (terminationRequested())
        return {};
    return QFileDialog::getSaveFileName(parent, QString(), startDir, QString(), nullptr,
                                        QFileDialog::DontUseNativeDialog);
}
