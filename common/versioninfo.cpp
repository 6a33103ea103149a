// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/versioninfo.h"

#include "common/prompts.h"

#include <QLocale>

namespace {
// Turns the system locale into a Windows language identifier, uses it to pick a version block and
// joins the block's values into one line. showVersionBox() runs the whole path: getversion()
// stores the resource and the identifier first, because GetVerValue() reads both, then fills idata
// and builds the text.
struct LanguageCode {
    QLocale::Language language;
    QLocale::Territory territory; // AnyTerritory: the language's main one
    quint16 id;
};

// The common languages, with the identifiers Windows gives them.
constexpr LanguageCode languageCodes[] = {
    {QLocale::Hungarian, QLocale::AnyTerritory, 0x040E},
    {QLocale::English, QLocale::UnitedKingdom, 0x0809},
    {QLocale::English, QLocale::AnyTerritory, 0x0409},
    {QLocale::German, QLocale::Austria, 0x0C07},
    {QLocale::German, QLocale::AnyTerritory, 0x0407},
    {QLocale::French, QLocale::AnyTerritory, 0x040C},
    {QLocale::Italian, QLocale::AnyTerritory, 0x0410},
    {QLocale::Spanish, QLocale::AnyTerritory, 0x0C0A},
    {QLocale::Polish, QLocale::AnyTerritory, 0x0415},
    {QLocale::Czech, QLocale::AnyTerritory, 0x0405},
    {QLocale::Slovak, QLocale::AnyTerritory, 0x041B},
    {QLocale::Romanian, QLocale::AnyTerritory, 0x0418},
    {QLocale::Croatian, QLocale::AnyTerritory, 0x041A},
    {QLocale::Slovenian, QLocale::AnyTerritory, 0x0424},
    {QLocale::Serbian, QLocale::AnyTerritory, 0x241A},
    {QLocale::Russian, QLocale::AnyTerritory, 0x0419},
    {QLocale::Ukrainian, QLocale::AnyTerritory, 0x0422},
    {QLocale::Dutch, QLocale::AnyTerritory, 0x0413},
};
} // namespace

quint16 systemLanguageId() {
    const QLocale locale = QLocale::system();
    // The first match wins, so a row with a territory must stand before its language's
    // AnyTerritory row: German in Austria gives 0x0C07, while German in Switzerland passes that
    // row by and gives 0x0407.
    for (const LanguageCode &code : languageCodes) {
        if (code.language == locale.language() &&
            (code.territory == QLocale::AnyTerritory || code.territory == locale.territory()))
            return code.id;
    }
    // A language missing from the table counts as US English.
    return 0x0409;
}

QString VersionInfo::GetVerValue(const QString &name) const {
    if (!loaded)
        return {};
    // Four upper-case hex digits with leading zeros, then the code page: 0x040E gives "040E04E2".
    // The comparison below is exact, so a block in another language yields empty values.
    const QString lang = QStringLiteral("%1").arg(language, 4, 16, QLatin1Char('0')).toUpper() +
                         QStringLiteral("04E2");
    if (lang != QLatin1String(loaded->blockName))
        return {};
    for (const auto &[valueName, value] : loaded->values) {
        if (name == QLatin1String(valueName))
            return QString::fromUtf8(value);
    }
    return {};
}

void VersionInfo::getversion(const VersionResource *resource, quint16 languageId) {
    if (!resource)
        return;
    loaded = resource;
    language = languageId;
    // The order must follow the members of Idata, since the values are assigned by position.
    idata = {GetVerValue(QStringLiteral("CompanyName")),
             GetVerValue(QStringLiteral("FileDescription")),
             GetVerValue(QStringLiteral("FileVersion")),
             GetVerValue(QStringLiteral("LegalCopyright")),
             GetVerValue(QStringLiteral("OriginalFilename")),
             GetVerValue(QStringLiteral("ProductName")),
             GetVerValue(QStringLiteral("Comments"))};
    // An empty value leaves its quotes, spaces or " V:" in place, so a block that does not match
    // still gives a line of bare separators.
    text = QLatin1Char('\'') + idata.FileDescription + QLatin1Char('\'') + QStringLiteral("   ") +
           idata.ProductName + QStringLiteral(" V:") + idata.FileVersion + QStringLiteral("  ") +
           idata.LegalCopyright + QStringLiteral("  ") + idata.Comments;
}

void showVersionBox(VersionInfo &info, const VersionResource *resource, Prompts &prompts) {
    info.getversion(resource, systemLanguageId());
    prompts.information(QStringLiteral("Information"), info.versiontext());
}
