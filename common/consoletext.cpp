// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/consoletext.h"

#include <langinfo.h>
#include <locale.h>
#include <QStringEncoder>

namespace {
// The character set the locale of the environment names; empty for UTF-8.
QByteArray consoleCharacterSet() {
    static const QByteArray name = [] {
        // The environment's own locale, read without touching the program's (Qt may have
        // switched that to UTF-8), so this is safe from any thread.
        const locale_t environment = newlocale(LC_CTYPE_MASK, "", locale_t(nullptr));
        if (environment == locale_t(nullptr))
            return QByteArray();
        QByteArray set = nl_langinfo_l(CODESET, environment);
        freelocale(environment);
        // The "C" locale says ANSI_X3.4-1968: nobody chose it, and UTF-8 keeps the
        // accents where a terminal can show them.
        if (set.compare("UTF-8", Qt::CaseInsensitive) == 0 || set.startsWith("ANSI_X3.4"))
            return QByteArray();
        return set;
    }();
    return name;
}
} // namespace

QByteArray toConsoleEncoding(const QString &text) {
    const QByteArray set = consoleCharacterSet();
    if (set.isEmpty())
        return text.toUtf8();
    QStringEncoder encoder(set.constData());
    if (!encoder.isValid())
        return text.toUtf8();
    return encoder.encode(text);
}

ConsoleStream::ConsoleStream(FILE *file) : file(file), text(&buffer) {}

ConsoleStream::~ConsoleStream() {
    text.flush();
    const QByteArray bytes = toConsoleEncoding(buffer);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file);
    std::fflush(file);
}
