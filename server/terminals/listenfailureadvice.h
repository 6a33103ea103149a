// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>

// What an unattended server says when the clerks' TCP port can't be opened: the port,
// the socket error as its box would show it, that the units are served and the port
// tried again meanwhile, and what the administrator can do.
QString listenFailureAdvice(quint16 port, const QString &error);
