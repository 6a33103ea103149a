// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/central/libpqconnection.h"

#include <QSqlDriver>
#include <QVariant>

PGconn *libpqConnectionOf(const QSqlDatabase &db) {
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // Qt names the type by the struct behind libpq's typedef.
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0))
        return nullptr;
    return *static_cast<PGconn *const *>(handle.data());
}
