// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLocale>

class QCoreApplication;
class QTranslator;

// Qt's own texts (the buttons of the boxes, the menus of the text fields) in the language
// of `locale`, from Qt's installed translations; where Qt has none for that language,
// in Hungarian, the language of the programs' own texts. Returns the translator, owned
// by `app`, or nothing when not even the Hungarian one is installed.
QTranslator *installQtTranslation(QCoreApplication &app, const QLocale &locale = QLocale::system());
