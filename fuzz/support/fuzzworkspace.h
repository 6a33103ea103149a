// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <QByteArray>
#include <QString>

// What every fuzz target shares: the application object that Qt's codecs and objects
// expect, made once before the first input, and one scratch folder where the readers of
// files find the input under the file name they open.

// The fuzzer's input as bytes.
QByteArray fuzzInput(const uint8_t *data, size_t size);
// The scratch folder, made on first use and removed at exit.
QString fuzzFolder();
// Replaces `name` in the scratch folder with `bytes`; returns its full path.
QString writeFuzzFile(const QString &name, const QByteArray &bytes);
