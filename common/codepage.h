// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// Texts travel to files, the bus and the network as Windows-1250 bytes; these are the
// only conversions between those bytes and what a window shows.
QByteArray toCodepage(const QString &text);
QString fromCodepage(const QByteArray &bytes);
