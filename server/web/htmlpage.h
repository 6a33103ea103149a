// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// One whole HTML page in UTF-8. `title` is escaped here; `style` and `body` are markup
// whose own texts the caller has escaped.
QByteArray htmlPage(const QString &title, const QString &style, const QString &body);

// A small page that says what went wrong ("Nincs ilyen oldal", ...), escaped.
QByteArray messagePage(const QString &title, const QString &text);
