// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

// The pages' HTML, CSS and JavaScript, kept as files of their own in server/web/pages/
// and built into the program.

// The text of one built-in file (for example "board.css"); empty when there is none.
QString pageFile(const QString &name);

// Placeholders ("@TICKET@") and what they become; the values are markup, so the caller
// escapes what comes from outside.
using PageFill = QList<std::pair<QString, QString>>;

// A whole page of built-in files, with `fill` put in everywhere: the ".css" files make its
// style, the ".html" files its body and the ".js" files its script, each in their order.
QByteArray builtInPage(const QString &title, const QStringList &files, const PageFill &fill = {});
