// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/central/centralconfig.h"

#include "server/central/officename.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {
// Turns central.ini into a CentralConfig in one pass over its lines, then checks what only the
// whole file can show: that connection= and a well-formed office= were given. Connection strings
// are kept as text during the pass and parsed after it by ConnectionInfo::parse(). The first fault
// ends the read, so a caller gets a complete config or none.
const QRegularExpression officeCode(QStringLiteral("^[A-Za-z0-9-]{1,32}$"));
} // namespace

std::optional<CentralConfig> CentralConfig::read(const QString &workdir, QString &error) {
    error.clear();
    const QString path = QDir(workdir).filePath(QString::fromLatin1(fileName));
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    const auto bad = [&](const QString &why) {
        error =
            QStringLiteral("%1: %2; the office runs without the central database").arg(path, why);
        return std::nullopt;
    };
    if (!file.open(QIODevice::ReadOnly))
        return bad(file.errorString());
    // The file is small; anything much larger is not ours.
    const QByteArray bytes = file.read(64 * 1024);
    const QString text = QString::fromUtf8(bytes);
    QString connection;
    QString reportConnection;
    CentralConfig config;
    bool hasOffice = false;
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    const QStringList lines = text.split(lineBreak);
    for (qsizetype number = 0; number < lines.size(); ++number) {
        // Blank lines, # and ; comments and [section] lines are skipped but still counted, so the
        // number in an error matches the line in an editor.
        const QString line = lines[number].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) ||
            line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('[')))
            continue;
        // Only the first '=' divides the line, since connection values hold more of them:
        // "connection=host=city.example dbname=city" gives the key "connection" and the value
        // "host=city.example dbname=city". A line starting with '=' has no key and is refused like
        // one without any '='.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0)
            // Not the line itself: it may be a mistyped password.
            return bad(QStringLiteral("line %1 is not key=value").arg(number + 1));
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        // A repeated key is no error: the last value wins.
        if (key == QStringLiteral("connection"))
            connection = value;
        else if (key == QStringLiteral("report_connection"))
            reportConnection = value;
        else if (key == QStringLiteral("office")) {
            config.office = value;
            hasOffice = true;
        } else if (key == QStringLiteral("name")) {
            if (officename::hasControlCharacter(value))
                return bad(QStringLiteral("name= holds a control character"));
            config.name = value;
        } else if (key == QStringLiteral("timeout")) {
            // toInt() reports "10s" or an empty value through `number`; 10 becomes 10000 ms, from
            // which CentralTimes derives its other limits.
            bool number = false;
            const int seconds = value.toInt(&number);
            if (!number || seconds < 2 || seconds > 60)
                return bad(QStringLiteral("timeout= must be whole seconds from 2 to 60"));
            config.times.statementMs = seconds * 1000;
        } else if (key == QStringLiteral("password"))
            return bad(QStringLiteral("a password does not belong in central.ini: put it in "
                                      "~/.pgpass or the file PGPASSFILE names"));
        else
            return bad(QStringLiteral("unknown key \"%1\"").arg(key.left(40)));
    }
    if (connection.isEmpty())
        return bad(QStringLiteral("no connection= line"));
    if (!hasOffice || !officeCode.match(config.office).hasMatch())
        return bad(QStringLiteral("office= must be 1 to 32 letters, digits or '-'"));
    QString why;
    std::optional<ConnectionInfo> parsed = ConnectionInfo::parse(connection, why);
    if (!parsed)
        return bad(QStringLiteral("connection: ") + why);
    config.connection = *parsed;
    // An empty report_connection= counts as absent, but one that can't be parsed fails the whole
    // file, although the shipping doesn't use it.
    if (!reportConnection.isEmpty()) {
        config.reportConnection = ConnectionInfo::parse(reportConnection, why);
        if (!config.reportConnection)
            return bad(QStringLiteral("report_connection: ") + why);
    }
    return config;
}
