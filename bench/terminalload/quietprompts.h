// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/prompts.h"

// The benchmark has no operator: boxes are counted and answered at once.
class QuietPrompts : public Prompts {
public:
    void error(const QString &) override { ++errors; }
    void information(const QString &, const QString &) override {}
    bool warningYesCancel(const QString &) override { return false; }
    QString openFileName() override { return {}; }
    QString saveFileName(const QString &) override { return {}; }

    int errors = 0;
};
