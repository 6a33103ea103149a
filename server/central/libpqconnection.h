// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <libpq-fe.h>
#include <QSqlDatabase>

// libpq's own connection under an open QPSQL connection, for what Qt's driver does not
// offer: the socket, and a statement with its parameters sent in one round trip. Null
// when the database is not an open PostgreSQL connection.
PGconn *libpqConnectionOf(const QSqlDatabase &db);
