// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Every message box and file dialog of the programs goes through this, so that the
// logic never opens a window itself and tests can script the operator's answers.
class Prompts {
public:
    virtual ~Prompts() = default;

    // A modal error box titled with the program's title; returns when it is dismissed.
    virtual void error(const QString &text) = 0;
    // A modal information box with the given caption.
    virtual void information(const QString &caption, const QString &text) = 0;
    // A modal warning with Yes and Cancel; true when the operator chose Yes.
    virtual bool warningYesCancel(const QString &text) = 0;
    // File dialogs; an empty result means the operator cancelled.
    virtual QString openFileName() = 0;
    virtual QString saveFileName(const QString &startDir) = 0;
};
