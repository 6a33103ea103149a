// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/central/connectioninfo.h"

#include <QStringList>

namespace {
// A dead link is found within seconds, not at the system's TCP time-outs of minutes, so
// that shipping says it is offline and an orderly stop is not held up. The link's own
// keep-alives find a cut network; tcp_user_timeout ends a send the centre never takes.
QList<QPair<QString, QString>> defaults(const CentralTimes &times) {
    // On an idle link the first probe goes out after 5 seconds and three unanswered ones 3 seconds
    // apart end it: about 5 + 3 × 3 = 14 seconds. libpq takes connect_timeout in seconds but
    // tcp_user_timeout in milliseconds, hence the two different units.
    return {
        {QStringLiteral("connect_timeout"), QString::number(times.connectSeconds())},
        {QStringLiteral("keepalives"), QStringLiteral("1")},
        {QStringLiteral("keepalives_idle"), QStringLiteral("5")},
        {QStringLiteral("keepalives_interval"), QStringLiteral("3")},
        {QStringLiteral("keepalives_count"), QStringLiteral("3")},
        {QStringLiteral("tcp_user_timeout"), QString::number(times.stallMs())},
        {QStringLiteral("application_name"), QStringLiteral("vorenta")},
    };
}

QString quoted(const QString &value) {
    QString escaped = value;
    // Backslashes must be doubled before quotes are escaped; the other way round, the backslash
    // put before a quote would be doubled too and the quote would end the value. So it's becomes
    // 'it\'s'.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}
} // namespace

std::optional<ConnectionInfo> ConnectionInfo::parse(const QString &text, QString &error) {
    const QString trimmed = text.trimmed();
    // The trimmed copy serves only this test. The reading below walks `text` itself, so the
    // positions in messages count from the start of what was written.
    if (trimmed.startsWith(QStringLiteral("postgres://")) ||
        trimmed.startsWith(QStringLiteral("postgresql://"))) {
        error = QStringLiteral("write the connection as keyword=value pairs, not as a URI");
        return std::nullopt;
    }
    ConnectionInfo info;
    qsizetype at = 0;
    const auto skipSpace = [&] {
        while (at < text.size() && text[at].isSpace())
            ++at;
    };
    // Each turn reads one pair or returns with an error; the only way out to the checks below is
    // the end of the text.
    while (true) {
        skipSpace();
        if (at >= text.size())
            break;
        const qsizetype keyStart = at;
        while (at < text.size() && (text[at].isLetterOrNumber() || text[at] == QLatin1Char('_')))
            ++at;
        const QString keyword = text.mid(keyStart, at - keyStart);
        skipSpace();
        // Spaces may stand around the '=', so "host = a" is the same as "host=a". An empty keyword
        // must stop here, or a stray character such as '=' would be taken as a pair without a
        // name.
        if (keyword.isEmpty() || at >= text.size() || text[at] != QLatin1Char('=')) {
            // Only the position: the text there may be a mistyped password.
            error = QStringLiteral("expected keyword=value at character %1").arg(keyStart + 1);
            return std::nullopt;
        }
        ++at;
        // Spaces after the '=' are skipped even when no value follows: "host= user=a" gives host
        // the value "user=a". An empty value has to be written as ''.
        skipSpace();
        QString value;
        if (at < text.size() && text[at] == QLatin1Char('\'')) {
            ++at;
            bool closed = false;
            while (at < text.size()) {
                const QChar c = text[at++];
                if (c == QLatin1Char('\'')) {
                    closed = true;
                    break;
                }
                // A backslash takes the next character as it is, so \' adds a quote to the value
                // instead of closing it.
                if (c == QLatin1Char('\\') && at < text.size())
                    value += text[at++];
                else
                    value += c;
            }
            if (!closed) {
                error = QStringLiteral("the quoted value of %1 is not closed").arg(keyword);
                return std::nullopt;
            }
        } else {
            while (at < text.size() && !text[at].isSpace()) {
                if (text[at] == QLatin1Char('\\') && at + 1 < text.size())
                    ++at;
                value += text[at++];
            }
        }
        // Refused whatever its value, and the message does not repeat that value.
        if (keyword == QStringLiteral("password")) {
            error = QStringLiteral("a password does not belong in central.ini: put it in "
                                   "~/.pgpass or the file PGPASSFILE names");
            return std::nullopt;
        }
        // Qt hands the options to libpq separated by ';'.
        if (value.contains(QLatin1Char(';'))) {
            error = QStringLiteral("the value of %1 contains ';'").arg(keyword);
            return std::nullopt;
        }
        info.pairs.append({keyword, value});
    }
    if (info.pairs.isEmpty()) {
        error = QStringLiteral("the connection string is empty");
        return std::nullopt;
    }
    return info;
}

QString ConnectionInfo::value(const QString &keyword) const {
    // A missing keyword and one with an empty value both give an empty string; addDatabase()
    // treats the two alike.
    for (const auto &[key, value] : pairs)
        if (key == keyword)
            return value;
    return {};
}

QString ConnectionInfo::text() const {
    // Quoting each value lets parse() read the result back into the same pairs. CityReportSource
    // also compares this text to tell whether its open connection still fits.
    QStringList parts;
    for (const auto &[key, value] : pairs)
        parts << key + QLatin1Char('=') + quoted(value);
    return parts.join(QLatin1Char(' '));
}

QSqlDatabase ConnectionInfo::addDatabase(const QString &connectionName,
                                         const CentralTimes &times) const {
    // Qt passes its connect options to libpq as they are, host and user included.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    // The string's own options= is held back here because it is merged with the session's
    // time-outs below and must go out as a single entry.
    QStringList options;
    for (const auto &[key, value] : pairs)
        if (key != QStringLiteral("options"))
            options << key + QLatin1Char('=') + quoted(value);
    // An empty value counts as not set: connect_timeout='' still gets the default.
    for (const auto &[key, value] : defaults(times))
        if (this->value(key).isEmpty())
            options << key + QLatin1Char('=') + value;
    // The session's time-outs first: settings of the string's own options= come later and
    // win.
    options << QStringLiteral("options=") + quoted((times.sessionOptions() + QLatin1Char(' ') +
                                                    value(QStringLiteral("options")))
                                                       .trimmed());
    // Connect options take effect only when a connection is opened, so they are set before the
    // handle, still closed, goes to the caller.
    db.setConnectOptions(options.join(QLatin1Char(';')));
    return db;
}
