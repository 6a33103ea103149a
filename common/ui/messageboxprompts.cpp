// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ui/messageboxprompts.h"

#include "common/consoletext.h"
#include "common/ui/closeonsignal.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace {
// Every box is also said on the standard error, where the log of an unattended program
// goes: a box nobody sees still shows there, and a check can tell that none opened.
void reportBox(const QString &text) {
    ConsoleStream(stderr) << "Box waiting for a click: " << text << '\n';
}
} // namespace

MessageBoxPrompts::MessageBoxPrompts(QWidget *parent) : parent(parent) {}

void MessageBoxPrompts::error(const QString &text) {
    if (boxRefusedWhileStopping(text) || openErrors.contains(text))
        return;
    openErrors.insert(text);
    reportBox(text);
    QMessageBox::critical(parent, QApplication::applicationDisplayName(), text);
    openErrors.remove(text);
}

void MessageBoxPrompts::information(const QString &caption, const QString &text) {
    if (boxRefusedWhileStopping(text))
        return;
    reportBox(text);
    QMessageBox::information(parent, caption, text);
}

bool MessageBoxPrompts::warningYesCancel(const QString &text) {
    if (boxRefusedWhileStopping(text))
        return false;
    reportBox(text);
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
