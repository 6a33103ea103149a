// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/textfile.h"

#include <QSaveFile>

// Splits bytes into lines, joins them again and replaces files whole. Splitting drops the line
// ends, so joining the result turns mixed endings into CR LF.
QList<QByteArray> splitLines(const QByteArray &content) {
    QList<QByteArray> lines;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < content.size()) {
        const char c = content.at(i);
        if (c == '\r' || c == '\n') {
            lines.append(content.mid(start, i - start));
            // CR LF is one line end; without this step it would add an empty line.
            if (c == '\r' && i + 1 < content.size() && content.at(i + 1) == '\n')
                ++i;
            start = i + 1;
        }
        ++i;
    }
    // Only an unterminated rest is added here: "a\n" gives one line, empty content none.
    if (start < content.size())
        lines.append(content.mid(start));
    return lines;
}

QByteArray joinLines(const QList<QByteArray> &lines) {
    QByteArray content;
    for (const QByteArray &line : lines)
        content += line + "\r\n";
    return content;
}

bool writeWholeFile(const QString &path, const QByteArray &content, QString *errorText) {
    QSaveFile file(path);
    const auto failed = [&] {
        if (errorText)
            *errorText = file.errorString();
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return failed();
    if (file.write(content) != content.size()) {
        // The error text is taken before cancelling, because cancelWriting sets an error of its
        // own.
        const bool result = failed();
        file.cancelWriting();
        return result;
    }
    return file.commit() || failed();
}
