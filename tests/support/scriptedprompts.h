// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/prompts.h"

#include <functional>
#include <QList>
#include <QString>
#include <QStringList>

// Records every box and dialog and answers from a script. `whileOpen` runs while a box
// is "open", so a test can change state before the box is dismissed.
class ScriptedPrompts : public Prompts {
public:
    void error(const QString &text) override;
    void information(const QString &caption, const QString &text) override;
    bool warningYesCancel(const QString &text) override;
    QString openFileName() override;
    QString saveFileName(const QString &startDir) override;

    QStringList errors;
    QStringList informations; // caption, a newline, then the text
    QStringList warnings;
    QStringList saveDialogDirs;

    bool warningAnswer = true;
    QList<QString> openAnswers; // taken from the front; empty means cancelled
    QList<QString> saveAnswers;
    std::function<void()> whileOpen;
    int openBoxes = 0; // boxes open at this moment, for re-entrancy checks

private:
    void runWhileOpen();
};
