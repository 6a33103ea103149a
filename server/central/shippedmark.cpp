// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/central/shippedmark.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

// Turns a resume point into one Latin-1 line and back, so read() and write() must agree on the
// field order and the single space between fields. Reading gives a complete mark or nothing, never
// a partly filled one.
std::optional<ShippedMark> ShippedMark::read(const QString &folder) {
    QFile file(QDir(folder).filePath(QString::fromLatin1(fileName)));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // "file id origin seq" on one line; anything else is no mark.
    const QList<QByteArray> fields = file.read(1024).trimmed().split(' ');
    // Two spaces in a row produce an empty field, so "a  7 b 9" splits into five fields and is no
    // mark.
    if (fields.size() != 4)
        return std::nullopt;
    ShippedMark mark;
    bool idRead = false;
    bool seqRead = false;
    mark.file = QString::fromLatin1(fields[0]);
    mark.id = fields[1].toLongLong(&idRead);
    mark.event = {QString::fromLatin1(fields[2]), fields[3].toLongLong(&seqRead)};
    if (!idRead || !seqRead || mark.file.isEmpty() || mark.event.first.isEmpty())
        return std::nullopt;
    return mark;
}

bool ShippedMark::write(const QString &folder) const {
    QSaveFile out(QDir(folder).filePath(QString::fromLatin1(fileName)));
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(QStringLiteral("%1 %2 %3 %4\r\n")
                  .arg(file)
                  .arg(id)
                  .arg(event.first)
                  .arg(event.second)
                  .toLatin1());
    // QSaveFile remembers a failed write, so commit() then returns false and the earlier mark
    // stays in place.
    return out.commit();
}
