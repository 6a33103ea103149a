// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ui/qttranslation.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTranslator>
#include <QtTest>

// Qt's own words in the boxes: the system's language where Qt speaks it, else Hungarian.
class TestQtTranslation : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void boxButtonsSpeakTheOfficesLanguage_data();
    void boxButtonsSpeakTheOfficesLanguage();
};

void TestQtTranslation::boxButtonsSpeakTheOfficesLanguage_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("yes");
    QTest::addColumn<QString>("cancel");
    const auto row = [](const char *name, const char *locale, const char *yes, const char *cancel) {
        QTest::newRow(name) << QString(locale) << QString(yes) << QString(cancel);
    };
    // The & marks the button's shortcut letter and belongs to the text compared.
    row("Hungarian", "hu_HU", "&Igen", "Mégse");
    row("German, which Qt speaks", "de_DE", "&Ja", "Abbrechen");
    row("English, which Qt has", "en_US", "&Yes", "Cancel");
    row("Romanian: Qt has no translation, Hungarian", "ro_RO", "&Igen", "Mégse");
    row("the C locale: Hungarian", "C", "&Igen", "Mégse");
}

void TestQtTranslation::boxButtonsSpeakTheOfficesLanguage() {
    QFETCH(QString, locale);
    QFETCH(QString, yes);
    QFETCH(QString, cancel);
    // A null result means that no translation could be installed here, so the row is skipped
    // instead of failing.
    QTranslator *translator = installQtTranslation(*qApp, QLocale(locale));
    if (!translator)
        QSKIP("Qt's translations are not installed (qt6-translations-l10n)");
    // The box is made after the translator is installed, so that its standard buttons take their
    // texts through it.
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Vorenta"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::Cancel);
    QCOMPARE(box.button(QMessageBox::Yes)->text(), yes);
    QCOMPARE(box.button(QMessageBox::Cancel)->text(), cancel);
    // The translator is taken out before the next row starts, so that a German text left behind
    // cannot answer for the English row. The test deletes the object itself.
    QCoreApplication::removeTranslator(translator);
    delete translator;
}

// Message boxes are widgets, so this test needs a main function that creates a full application
// object.
QTEST_MAIN(TestQtTranslation)
#include "tst_qttranslation.moc"
