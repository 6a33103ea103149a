// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/web/boardpage.h"

#include "server/web/pagefiles.h"

#include <QCryptographicHash>

QByteArray boardPage(const QString &ticketPage) {
    // The code may be kept for an hour; a board reloaded after the address changed asks for
    // it under a name of its own.
    const QString version = QString::fromLatin1(
        QCryptographicHash::hash(ticketPage.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
    return builtInPage(
        QStringLiteral("Hívások"),
        {QStringLiteral("board.css"), QStringLiteral("board.html"), QStringLiteral("board.js")},
        {{QStringLiteral("@QRSOURCE@"), QStringLiteral("/qr.svg?v=") + version},
         {QStringLiteral("@TICKETPAGE@"), ticketPage.toHtmlEscaped()}});
}
