// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/scriptedprompts.h"

// Plays the time a message box stays open. Callers append their text first, so `whileOpen` already
// finds the current box in the list and `openBoxes` at 1, or at 2 when it raises another box
// itself.
void ScriptedPrompts::runWhileOpen() {
    ++openBoxes;
    if (whileOpen)
        whileOpen();
    --openBoxes;
}

void ScriptedPrompts::error(const QString &text) {
    errors.append(text);
    runWhileOpen();
}

void ScriptedPrompts::information(const QString &caption, const QString &text) {
    informations.append(caption + QLatin1Char('\n') + text);
    runWhileOpen();
}

bool ScriptedPrompts::warningYesCancel(const QString &text) {
    warnings.append(text);
    runWhileOpen();
    // Read after `whileOpen` has run, so the callback can still choose the answer.
    return warningAnswer;
}

QString ScriptedPrompts::openFileName() {
    return openAnswers.isEmpty() ? QString() : openAnswers.takeFirst();
}

QString ScriptedPrompts::saveFileName(const QString &startDir) {
    saveDialogDirs.append(startDir);
    return saveAnswers.isEmpty() ? QString() : saveAnswers.takeFirst();
}
