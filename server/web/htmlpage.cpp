// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/web/htmlpage.h"

#include "server/web/pagefiles.h"

// Wraps a title, a style sheet and a body into one Hungarian-language HTML document; messagePage
// makes its body from two plain texts and lets htmlPage do the rest.
QByteArray htmlPage(const QString &title, const QString &style, const QString &body) {
    return (QStringLiteral("<!DOCTYPE html>\n<html lang=\"hu\"><head><meta charset=\"utf-8\">"
                           "<meta name=\"viewport\" content=\"width=device-width, "
                           "initial-scale=1\"><title>") +
            title.toHtmlEscaped() + QStringLiteral("</title><style>") + style +
            QStringLiteral("</style></head><body>") + body + QStringLiteral("</body></html>\n"))
        .toUtf8();
}

QByteArray messagePage(const QString &title, const QString &text) {
    // The title goes on unescaped, as htmlPage escapes it for its own use; escaped twice, "A & B"
    // would show as "A &amp; B".
    return htmlPage(title, pageFile(QStringLiteral("message.css")),
                    QStringLiteral("<h1>") + title.toHtmlEscaped() + QStringLiteral("</h1><p>") +
                        text.toHtmlEscaped() +
                        QStringLiteral("</p><p><a href=\"/\">Hívások</a> · "
                                       "<a href=\"/stats\">Statisztika</a></p>"));
}
