// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/central/centraltimes.h"

#include <optional>
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>

// A libpq connection string of keyword=value pairs ("host=city.example dbname=city
// user=office_a sslmode=verify-full"), read as libpq reads it. A password has no place
// in it: libpq takes it from ~/.pgpass or PGPASSFILE, so it is never in our files or
// our log.
struct ConnectionInfo {
    QList<QPair<QString, QString>> pairs;

    // Reads `text`; empty with `error` set when it is not a connection string this
    // program takes (a URI, a quote left open, a password).
    static std::optional<ConnectionInfo> parse(const QString &text, QString &error);

    QString value(const QString &keyword) const;
    // The string again, values quoted, for messages: it holds no secret.
    QString text() const;
    // A QPSQL connection named `connectionName` to this place, with the connect time-out
    // and keep-alives of `times` unless the string sets them, and the session's statement
    // and lock time-outs.
    QSqlDatabase addDatabase(const QString &connectionName, const CentralTimes &times) const;
};
