// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIODevice>
#include <QString>

#include <memory>

// A WAV sample file as the image build reads it: the "WAVEfmt " and "data" markers
// found in its first 255 bytes, a PCM format tag and one channel, then the data size.
// Nothing else of the header is examined.
class WavFile {
public:
    // The file at `path`.
    explicit WavFile(const QString &path);
    // The bytes of `device`, which stand for the file `name` in the error messages.
    WavFile(std::unique_ptr<QIODevice> device, const QString &name);

    // Opens the file and checks its header; afterwards the file stands at the first
    // sample byte. False with `error()` set when the file can't be used.
    bool open();
    quint32 dataSize() const { return size; }
    // Whether the file holds the sample bytes the build copies (an odd last byte is not
    // copied); false with `error()` set when it ends before them.
    bool holdsStatedData();
    // Reads the next `length` sample bytes; false with `error()` set when the file
    // ends before them.
    bool read(char *into, qint64 length);
    const QString &error() const { return message; }

private:
    bool missingMarker(const QByteArray &marker);
    bool endOfFile();
    bool fail(const QString &text);
    bool readAt(qint64 offset, char *into, qint64 length);

    std::unique_ptr<QIODevice> file;
    QString name;
    quint32 size = 0;
    QString message;
};
