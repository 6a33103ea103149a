// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>
#include <QByteArray>
#include <QString>
#include <QTextStream>

// What the programs print on a terminal (help, the day's report, the lines of the
// standard error) in the terminal's own character set, as the locale names it: UTF-8
// where the locale says UTF-8 or nothing at all, otherwise that set (ISO-8859-2 on a
// Latin-2 console), with '?' for a character the set lacks.

// The text in the console's character set.
QByteArray toConsoleEncoding(const QString &text);

// Collects text like a QTextStream and writes it, converted, to `file` (stdout or
// stderr) when it goes out of scope: ConsoleStream(stderr) << line << '\n';
class ConsoleStream {
public:
    explicit ConsoleStream(FILE *file);
    ~ConsoleStream();
    ConsoleStream(const ConsoleStream &) = delete;
    ConsoleStream &operator=(const ConsoleStream &) = delete;

    // For code that writes to a QTextStream.
    QTextStream &stream() { return text; }

    template <typename T> ConsoleStream &operator<<(const T &value) {
        text << value;
        return *this;
    }

private:
    FILE *file;
    QString buffer;
    QTextStream text;
};
