// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ui/qttranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

QTranslator *installQtTranslation(QCoreApplication &app, const QLocale &locale) {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto *translator = new QTranslator(&app);
    // The locale's own file comes first: for hu_HU the load tries qtbase_hu_HU, then qtbase_hu.
    // The fixed Hungarian name is tried only when that fails.
    if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder) ||
        translator->load(QStringLiteral("qtbase_hu"), folder)) {
        QCoreApplication::installTranslator(translator);
        return translator;
    }
    // Without this the unused translator would stay with `app` until it ends.
    delete translator;
    return nullptr;
}
