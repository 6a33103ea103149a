// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Line files: read as bytes, a line ends in CR LF, LF or CR; written with CR LF after
// every line, the last included.
QList<QByteArray> splitLines(const QByteArray &content);
QByteArray joinLines(const QList<QByteArray> &lines);

// Replaces the file at `path` as a whole: the bytes go to a temporary file that is
// renamed over the old one only when everything was written, so a failure leaves the
// old file as it was. Returns false when anything failed, and then puts the system's
// description of the failure into `errorText` when one is given.
bool writeWholeFile(const QString &path, const QByteArray &content, QString *errorText = nullptr);
